# Type libraries from IDL with widl, embedded as a program's TYPELIB resource.
#
# dorvane_typelib(target IDL file.idl [NAME name] [RESOURCE_ID id])
#   Runs widl over the IDL (the toolchain file names widl and its flags in
#   DORVANE_WIDL and DORVANE_WIDL_FLAGS) and makes, in the current binary dir:
#     <name>.tlb           the type library (widl -t, in a call of its own:
#                          widl ignores -o for the .tlb next to -h/-u)
#     <name>_idl.h         the C/C++ header, and <name>_idl_i.c with the IIDs
#     <name>_typelib.rc    "<id> TYPELIB <name>.tlb", added to the target
#   The target then carries the type library as resource <id> (default 1)
#   and links oleaut32, which every user of a type library needs.
#   The variables <name>_TYPELIB and <name>_IDL_HEADER_DIR name the results.

function(dorvane_typelib target)
  cmake_parse_arguments(TL "" "IDL;NAME;RESOURCE_ID" "" ${ARGN})
  if(NOT TL_IDL)
    message(FATAL_ERROR "dorvane_typelib: IDL missing")
  endif()
  get_filename_component(idl ${TL_IDL} ABSOLUTE)
  if(NOT TL_NAME)
    get_filename_component(TL_NAME ${idl} NAME_WE)
  endif()
  if(NOT TL_RESOURCE_ID)
    set(TL_RESOURCE_ID 1)
  endif()
  if(NOT DORVANE_WIDL)
    message(FATAL_ERROR "dorvane_typelib: DORVANE_WIDL is not set (a cross build's toolchain file sets it)")
  endif()

  # The imported IDL files come with libwine-dev; Debian puts them one level
  # deeper than older packages did.
  set(flags ${DORVANE_WIDL_FLAGS})
  foreach(dir /usr/include/wine/wine/windows /usr/include/wine/windows)
    if(IS_DIRECTORY ${dir})
      list(APPEND flags -I${dir})
    endif()
  endforeach()

  set(out ${CMAKE_CURRENT_BINARY_DIR})
  set(tlb ${out}/${TL_NAME}.tlb)
  set(header ${out}/${TL_NAME}_idl.h)
  set(iids ${out}/${TL_NAME}_idl_i.c)
  set(rc ${out}/${TL_NAME}_typelib.rc)

  add_custom_command(OUTPUT ${tlb}
    COMMAND ${DORVANE_WIDL} ${flags} -t -o ${tlb} ${idl}
    DEPENDS ${idl}
    COMMENT "widl: type library ${TL_NAME}.tlb"
    VERBATIM)
  add_custom_command(OUTPUT ${header} ${iids}
    COMMAND ${DORVANE_WIDL} ${flags} -h -H ${header} -u -U ${iids} ${idl}
    DEPENDS ${idl}
    COMMENT "widl: header ${TL_NAME}_idl.h"
    VERBATIM)
  add_custom_target(${target}_${TL_NAME}_typelib DEPENDS ${tlb} ${header} ${iids})

  file(GENERATE OUTPUT ${rc} CONTENT "${TL_RESOURCE_ID} TYPELIB \"${tlb}\"\n")
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES GENERATED TRUE OBJECT_DEPENDS ${tlb})
  add_dependencies(${target} ${target}_${TL_NAME}_typelib)
  target_include_directories(${target} PRIVATE ${out})
  target_link_libraries(${target} PRIVATE oleaut32 ole32)

  set(${TL_NAME}_TYPELIB ${tlb} PARENT_SCOPE)
  set(${TL_NAME}_IDL_HEADER_DIR ${out} PARENT_SCOPE)
endfunction()
