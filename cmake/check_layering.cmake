# Checks that includes follow the layers of the tree. Run as a script:
#   cmake -DROOT=<source root> -DGAME_GRAPH=<graph> -P check_layering.cmake
# GAME_GRAPH lists every game/ library with the game/ libraries it depends
# on, as "name=dep,dep|name=dep|name=". Fails naming every include that
# breaks a rule:
#   - the game/ libraries form no cycle;
#   - a file of game/<a> includes game/<b> only when a depends on b, directly
#     or through other game/ libraries;
#   - game/ reaches the platform only through platform/: no services/ or
#     apps/, no SDL, ENet, SQLite, PostgreSQL, Redis or HTTP headers;
#   - platform/ includes neither services/, game/ nor apps/;
#   - services/ and protocol/ include neither platform/, game/ nor apps/.
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT DEFINED GAME_GRAPH)
  message(FATAL_ERROR "check_layering: ROOT and GAME_GRAPH must be given")
endif()

set(libraries "")
string(REPLACE "|" ";" entries "${GAME_GRAPH}")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^([a-z_]+)=([a-z_,]*)$")
    message(FATAL_ERROR "check_layering: malformed graph entry '${entry}'")
  endif()
  set(name "${CMAKE_MATCH_1}")
  string(REPLACE "," ";" deps "${CMAKE_MATCH_2}")
  list(APPEND libraries ${name})
  set(deps_${name} ${deps})
endforeach()
foreach(name IN LISTS libraries)
  foreach(dep IN LISTS deps_${name})
    if(NOT dep IN_LIST libraries)
      message(FATAL_ERROR "check_layering: game library '${name}' depends on '${dep}', which is not a game library")
    endif()
  endforeach()
endforeach()

# Everything a library reaches, found depth first; a library met again on the
# path being walked closes a cycle.
function(reach name path)
  if(name IN_LIST path)
    list(APPEND path ${name})
    list(JOIN path " -> " shown)
    message(FATAL_ERROR "game libraries depend on each other in a cycle: ${shown}")
  endif()
  if(DEFINED reach_${name})
    return()
  endif()
  list(APPEND path ${name})
  set(reached "")
  foreach(dep IN LISTS deps_${name})
    reach(${dep} "${path}")
    list(APPEND reached ${dep} ${reach_${dep}})
  endforeach()
  list(REMOVE_DUPLICATES reached)
  set(reach_${name} "${reached}" PARENT_SCOPE)
endfunction()
foreach(name IN LISTS libraries)
  reach(${name} "")
endforeach()

set(violations "")

# check_folder(folder pattern reason): every include of a file under folder
# that matches pattern is a violation.
function(check_folder folder pattern reason)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*${pattern}")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      list(APPEND violations "${file}: ${line}: ${reason}")
    endforeach()
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

check_folder(game "[\"<](services|apps)/" "game/ reaches the services only through platform/")
check_folder(game "<(SDL|SDL2/|enet/|sqlite3\\.h|pqxx|hiredis|httplib\\.h|boost/beast)" "game/ sees the platform only through platform/")
check_folder(platform "[\"<](services|game|apps)/" "platform/ never includes services/, game/ or apps/")
check_folder(services "[\"<](platform|game|apps)/" "services/ share only protocol/ with the client")
check_folder(protocol "[\"<](platform|game|apps|services)/" "protocol/ stands on its own")

file(GLOB_RECURSE game_files LIST_DIRECTORIES false RELATIVE ${ROOT}/game ${ROOT}/game/*.h ${ROOT}/game/*.cpp)
foreach(file IN LISTS game_files)
  string(REGEX MATCH "^[^/]+" owner "${file}")
  if(NOT owner IN_LIST libraries)
    list(APPEND violations "game/${file}: the folder game/${owner} is not a declared game library")
    continue()
  endif()
  file(STRINGS ${ROOT}/game/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"game/")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "\"game/([^/\"]+)/" included "${line}")
    set(target "${CMAKE_MATCH_1}")
    if(target STREQUAL owner OR target IN_LIST reach_${owner})
      continue()
    endif()
    string(STRIP "${line}" line)
    list(APPEND violations "game/${file}: ${line}: game/${owner} does not depend on game/${target}")
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " shown)
  message(FATAL_ERROR "includes that break the layers:\n  ${shown}")
endif()
message(STATUS "layering ok")
