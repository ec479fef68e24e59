# The command-bar add-in's tests: regsvr32 registers it, officehost loads it,
# and the real Dorvane on the line simulator answers its commands.
foreach(program DorvaneAddin Dorvane tapi32 officehost officectl dvstandins)
  if(TARGET ${program})
    add_dependencies(win_comaddin_tests ${program})
  endif()
endforeach()
target_link_libraries(win_comaddin_tests PRIVATE dorvanetest ole32 oleaut32 advapi32)
if(TARGET officehost_control)
  target_link_libraries(win_comaddin_tests PRIVATE officehost_control)
endif()
