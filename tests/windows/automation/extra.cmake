# The automation tests drive the test host and the link adapter.
foreach(program dorvane_comhost dvphoneadapter)
  if(TARGET ${program})
    add_dependencies(win_automation_tests ${program})
  endif()
endforeach()
target_link_libraries(win_automation_tests PRIVATE ole32 oleaut32)
