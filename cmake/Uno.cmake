# C++ headers for the office's UNO API are generated from its type libraries at build time.
set(LO_PROGRAM /usr/lib/libreoffice/program)
set(LO_SDK /usr/lib/libreoffice/sdk)
set(UNO_GEN ${CMAKE_BINARY_DIR}/unogen)

add_custom_command(
  OUTPUT ${UNO_GEN}/stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${UNO_GEN}
  COMMAND ${LO_SDK}/bin/cppumaker -Gc -O${UNO_GEN} ${LO_PROGRAM}/types.rdb ${LO_PROGRAM}/types/offapi.rdb
  COMMAND ${CMAKE_COMMAND} -E touch ${UNO_GEN}/stamp
  COMMENT "Generating UNO headers"
  VERBATIM)
add_custom_target(uno_headers DEPENDS ${UNO_GEN}/stamp)

add_library(ketrin_uno INTERFACE)
add_dependencies(ketrin_uno uno_headers)
target_include_directories(ketrin_uno SYSTEM INTERFACE ${UNO_GEN} ${LO_SDK}/include)
target_compile_definitions(ketrin_uno INTERFACE LINUX UNX GCC CPPU_ENV=gcc3
  KETRIN_OFFICE_PROGRAM="${LO_PROGRAM}")
target_link_directories(ketrin_uno INTERFACE ${LO_SDK}/lib)
target_link_options(ketrin_uno INTERFACE -Wl,-rpath,${LO_PROGRAM})
target_link_libraries(ketrin_uno INTERFACE uno_cppuhelpergcc3 uno_cppu uno_sal)
