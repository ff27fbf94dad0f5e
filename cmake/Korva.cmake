# Shared build helpers: one Qt set for every target. No precompiled header: with each folder
# compiled as one unit, loading a header of all Qt modules into every unit cost more than parsing
# what the unit includes (a cold build took about twice as long with it).
add_library(korva_qt INTERFACE)
target_link_libraries(korva_qt INTERFACE
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::Xml Qt6::PrintSupport)
target_include_directories(korva_qt INTERFACE ${CMAKE_SOURCE_DIR}/src)

# korva_add_library(name [sources...]) : a static library of one subsystem folder. Libraries do
# not link each other: programs link them all as whole archives (see src/library).
function(korva_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC korva_qt)
  set(KORVA_LIBS ${KORVA_LIBS} ${name} CACHE INTERNAL "")
endfunction()


# korva_moc_where_needed(<dir>): turns moc off for every target under dir whose sources (and the
# headers beside them) declare no meta-object: otherwise every target runs moc over its sources and
# compiles a moc unit of its own, empty or not.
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
    set(_needed OFF)
    foreach(_s IN LISTS _sources)
      if(_s MATCHES "^\\$<")
        set(_needed ON) # a generated list: leave moc on
        break()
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
            break()
          endif()
        endif()
      endforeach()
      if(_needed)
        break()
      endif()
    endforeach()
    if(NOT _needed)
      set_target_properties(${_t} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_d IN LISTS _subdirs)
    korva_moc_where_needed(${_d})
  endforeach()
endfunction()
