#pragma once

namespace tavro::game {

class OperationRegistry;

// The launcher shell's operations for scripts: "Menu.OpenShop",
// "ParentControl.EnableParentControl", "LauncherSkins.SetSkin", ...
void RegisterShellOperations(OperationRegistry& registry);

}  // namespace tavro::game
