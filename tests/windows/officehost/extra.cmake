# The Office host tests start officehost.exe with the kit's test add-in and
# drive it through its control window.
foreach(program officehost officectl officetestaddin)
  if(TARGET ${program})
    add_dependencies(win_officehost_tests ${program})
  endif()
endforeach()
target_link_libraries(win_officehost_tests PRIVATE officehost_control ole32 oleaut32 advapi32)
