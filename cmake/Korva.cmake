# Shared build helpers: one Qt set and one precompiled header for every library target, so the
# header is built once and reused (same defines everywhere). Qt's test module defines a macro
# per directory, so tests get their own header, built in the one directory all tests live in.
add_library(korva_qt INTERFACE)
target_link_libraries(korva_qt INTERFACE
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::Xml Qt6::PrintSupport)
target_include_directories(korva_qt INTERFACE ${CMAKE_SOURCE_DIR}/src)

add_library(korva_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
target_link_libraries(korva_pch PUBLIC korva_qt)
target_precompile_headers(korva_pch PRIVATE
  <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets> <QtSql/QtSql>
  <memory> <string> <vector> <functional> <optional>)

# korva_add_library(name [sources...]) : a static library of one subsystem folder. Libraries do
# not link each other: programs link them all as whole archives (see src/library).
function(korva_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC korva_qt)
  target_precompile_headers(${name} REUSE_FROM korva_pch)
  set(KORVA_LIBS ${KORVA_LIBS} ${name} CACHE INTERNAL "")
endfunction()

function(korva_use_pch name)
  target_precompile_headers(${name} REUSE_FROM korva_pch)
endfunction()
