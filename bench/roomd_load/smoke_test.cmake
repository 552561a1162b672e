# Runs the load tool on a few small rooms and checks that it succeeds and
# reports the round trip through the service and through the echo.
execute_process(
  COMMAND ${TOOL} --rooms 3 --clients-per-room 4 --seconds 2 --warmup 0.5
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
message("${output}${errors}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "tavro-roomd-load exited with ${result}")
endif()
foreach(figure "through the service +[0-9.]+ +[0-9.]+ +[1-9]" "bare UDP echo \\(baseline\\) +[0-9.]+ +[0-9.]+ +[1-9]")
  if(NOT output MATCHES "${figure}")
    message(FATAL_ERROR "no figure matching \"${figure}\" in the output")
  endif()
endforeach()
