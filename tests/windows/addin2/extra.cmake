# The ribbon add-in's tests: regsvr32 registers it, officehost loads it, and
# the real Dorvane on the line simulator answers its commands; Wine's Notepad
# holds the selection that "Dial highlighted no." dials.
foreach(program dorvaneaddin2 Dorvane tapi32 officehost officectl dvstandins)
  if(TARGET ${program})
    add_dependencies(win_addin2_tests ${program})
  endif()
endforeach()
target_link_libraries(win_addin2_tests PRIVATE officehost_control dispatchkit ole32 oleaut32 advapi32)
