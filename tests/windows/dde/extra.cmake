# The DDE server and client, the caller-file writer, the launcher and the
# browser port, built into the tests without the rest of the main program;
# ddepeer.exe is the peer the tests talk to.
set(dialer_dir ${PROJECT_SOURCE_DIR}/dialer)
target_sources(win_dde_tests PRIVATE
  ${dialer_dir}/dde_commands.cpp
  ${dialer_dir}/caller_url.cpp
  ${dialer_dir}/win/dde_handles.cpp
  ${dialer_dir}/win/dde_server.cpp
  ${dialer_dir}/win/dde_client.cpp
  ${dialer_dir}/win/caller_file_win.cpp
  ${dialer_dir}/win/launcher_win.cpp
  ${dialer_dir}/win/browser_win.cpp)
target_include_directories(win_dde_tests PRIVATE ${dialer_dir} ${dialer_dir}/win)
target_link_libraries(win_dde_tests PRIVATE common_win common_core user32 shell32 ole32 oleaut32)
add_dependencies(win_dde_tests ddepeer)
if(TARGET iestandin)
  add_dependencies(win_dde_tests iestandin)
endif()
