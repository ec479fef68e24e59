# The stand-ins' tests register dvstandins.dll and run Wine's own cscript on
# the administrator's scripts in scripts/.
add_dependencies(win_standins_tests dvstandins)
target_link_libraries(win_standins_tests PRIVATE dispatchkit)
target_compile_definitions(win_standins_tests PRIVATE
  STANDINS_SCRIPTS="${CMAKE_CURRENT_SOURCE_DIR}/standins/scripts")
