# The hotkey and add-in registration tests drive Dorvane.exe on the line
# simulator, with Wine's own Notepad as the program that holds a selection.
foreach(program Dorvane tapi32)
  if(TARGET ${program})
    add_dependencies(win_hotkeys_tests ${program})
  endif()
endforeach()
target_link_libraries(win_hotkeys_tests PRIVATE ole32 oleaut32)
