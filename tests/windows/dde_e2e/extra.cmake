# Dorvane.exe end to end over DDE: ddepeer.exe is the other program on both
# sides of the conversation, iestandin.exe the recording browser.
target_sources(win_dde_e2e_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/dde/dde_support.cpp)
foreach(program Dorvane ddepeer iestandin)
  if(TARGET ${program})
    add_dependencies(win_dde_e2e_tests ${program})
  endif()
endforeach()
