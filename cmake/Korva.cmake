# Shared build helpers: one Qt set for every target. Each folder compiles as one unit; the headers
# most units share are precompiled once per kind of unit (subsystem libraries here, test binaries in
# tests/, benchmark drivers in bench/) and read by every unit of that kind. A header of all Qt
# modules for every unit was tried first and cost more than it saved (a cold build took about twice
# as long with it).
add_library(korva_qt INTERFACE)
target_link_libraries(korva_qt INTERFACE
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::Xml Qt6::PrintSupport)
target_include_directories(korva_qt INTERFACE ${CMAKE_SOURCE_DIR}/src)

# The headers nearly every subsystem folder includes (the standard library's and Qt's commonest,
# the platform's connection, errors, messages and controls, the host's shared pieces), precompiled
# once in a unit of their own and read by every subsystem library's unit: parsing them was some 5
# seconds of each. Not all of Qt: a header of every Qt module cost more to load than it saved.
set(_korva_pch_source "${CMAKE_BINARY_DIR}/korva_library_pch.cpp")
file(CONFIGURE OUTPUT "${_korva_pch_source}" CONTENT "// Makes the libraries' precompiled header.\n")
add_library(korva_library_pch OBJECT "${_korva_pch_source}")
target_link_libraries(korva_library_pch PRIVATE korva_qt)
target_precompile_headers(korva_library_pch PRIVATE
  <algorithm> <cmath> <functional> <memory> <optional> <vector>
  <QString> <QStringList> <QDebug> <QHash> <QSet> <QDate> <QDateTime> <QLineEdit> <QLabel>
  <QVBoxLayout> <QHBoxLayout> <QGridLayout> <QPushButton> <QDialog> <QComboBox> <QKeyEvent>
  <QCloseEvent>
  ${CMAKE_SOURCE_DIR}/src/platform/data/DbError.h ${CMAKE_SOURCE_DIR}/src/platform/data/Connection.h
  ${CMAKE_SOURCE_DIR}/src/platform/data/WriterLock.h ${CMAKE_SOURCE_DIR}/src/platform/data/StatementError.h
  ${CMAKE_SOURCE_DIR}/src/platform/data/DateBinding.h
  ${CMAKE_SOURCE_DIR}/src/platform/services/MessageBox.h ${CMAKE_SOURCE_DIR}/src/platform/services/Edition.h
  ${CMAKE_SOURCE_DIR}/src/platform/controls/KeyedToolbar.h
  ${CMAKE_SOURCE_DIR}/src/platform/controls/DravikGrid.h ${CMAKE_SOURCE_DIR}/src/platform/controls/HostKeys.h
  ${CMAKE_SOURCE_DIR}/src/host/Messages.h ${CMAKE_SOURCE_DIR}/src/host/LibraryState.h
  ${CMAKE_SOURCE_DIR}/src/host/ClerkWrite.h ${CMAKE_SOURCE_DIR}/src/host/Help.h
  ${CMAKE_SOURCE_DIR}/src/host/FormRegistry.h ${CMAKE_SOURCE_DIR}/src/host/FormControls.h
  ${CMAKE_SOURCE_DIR}/src/host/TbmCommon.h)

# korva_add_library(name [sources...]) : a static library of one subsystem folder. Libraries do
# not link each other: programs link them all as whole archives (see src/library).
function(korva_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC korva_qt)
  target_precompile_headers(${name} REUSE_FROM korva_library_pch)
  set(KORVA_LIBS ${KORVA_LIBS} ${name} CACHE INTERNAL "")
endfunction()


# korva_moc_where_needed(<dir>): turns moc off for every target under dir whose sources (and the
# headers beside them) declare no meta-object: otherwise every target runs moc over its sources and
# compiles a moc unit of its own, empty or not. Where moc is needed, the moc output of the target's
# headers is included from one generated source of the target, which joins the target's unit: the
# separate moc unit parsed Qt's headers once more for each library (a tenth of a cold build).
function(korva_moc_where_needed dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_t IN LISTS _targets)
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY" OR _type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(_moc ${_t} AUTOMOC)
    if(NOT _moc)
      continue()
    endif()
    get_target_property(_sources ${_t} SOURCES)
    get_target_property(_dir ${_t} SOURCE_DIR)
    get_target_property(_bin ${_t} BINARY_DIR)
    set(_needed OFF)
    set(_headers "")
    foreach(_s IN LISTS _sources)
      if(_s MATCHES "^\\$<")
        set(_needed ON) # a generated list: leave moc on
        continue()
      endif()
      if(NOT IS_ABSOLUTE "${_s}")
        set(_s "${_dir}/${_s}")
      endif()
      string(REGEX REPLACE "\\.(cpp|cxx|cc)$" ".h" _h "${_s}")
      foreach(_f IN ITEMS "${_s}" "${_h}")
        if(EXISTS "${_f}" AND NOT IS_DIRECTORY "${_f}")
          file(STRINGS "${_f}" _hit REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
          if(_hit)
            set(_needed ON)
            if(_f MATCHES "\\.h$")
              list(APPEND _headers "${_f}")
            endif()
          endif()
        endif()
      endforeach()
    endforeach()
    if(NOT _needed)
      set_target_properties(${_t} PROPERTIES AUTOMOC OFF)
      continue()
    endif()
    # "moc_<name>.cpp" under the header's folder as the sources include it (from src or tests).
    list(REMOVE_DUPLICATES _headers)
    list(SORT _headers)
    set(_includes "")
    foreach(_h IN LISTS _headers)
      foreach(_root IN ITEMS "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tests")
        cmake_path(IS_PREFIX _root "${_h}" NORMALIZE _under)
        if(_under)
          cmake_path(RELATIVE_PATH _h BASE_DIRECTORY "${_root}" OUTPUT_VARIABLE _rel)
          cmake_path(GET _rel PARENT_PATH _folder)
          cmake_path(GET _rel STEM _stem)
          if(_folder)
            string(APPEND _includes "#include \"${_folder}/moc_${_stem}.cpp\"\n")
          else()
            string(APPEND _includes "#include \"moc_${_stem}.cpp\"\n")
          endif()
          break()
        endif()
      endforeach()
    endforeach()
    if(_includes)
      set(_file "${_bin}/${_t}_mocs.cpp")
      file(CONFIGURE OUTPUT "${_file}" CONTENT "// Generated: the moc output of ${_t}'s headers.\n${_includes}" @ONLY)
      target_sources(${_t} PRIVATE "${_file}")
      # What is left of moc's own unit is empty: it need not load the precompiled header.
      set_source_files_properties("${_bin}/${_t}_autogen/mocs_compilation.cpp" TARGET_DIRECTORY ${_t}
                                  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_d IN LISTS _subdirs)
    korva_moc_where_needed(${_d})
  endforeach()
endfunction()
