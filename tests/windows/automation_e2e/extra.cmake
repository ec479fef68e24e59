# The end-to-end automation tests drive Dorvane.exe and the link adapter.
foreach(program Dorvane dvphoneadapter tapi32 dorvane_eventclient)
  if(TARGET ${program})
    add_dependencies(win_automation_e2e_tests ${program})
  endif()
endforeach()
target_link_libraries(win_automation_e2e_tests PRIVATE ole32 oleaut32)
