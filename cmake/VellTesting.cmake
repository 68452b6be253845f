include(GoogleTest)

# vell_add_gtest(NAME SOURCES file... LIBS lib... [LABELS label...] [QML] [DESKTOP [BARE] [SCREEN WxH]] [TIMEOUT s])
# Builds one GoogleTest program and registers its cases with CTest.
# Every case sees VELL_SOURCE_DIR and VELL_BINARY_DIR; QML marks tests that load
# QML, which then run on the offscreen platform. DESKTOP registers the whole
# program as one CTest case that runs on an X display of its own with a window
# manager (tools/lib/under-window-manager), which is started once for all cases;
# with BARE the display has no window manager (tools/lib/on-bare-x-display); SCREEN
# gives that display another size than the usual 1600x1000.
function(vell_add_gtest name)
  # SERIAL: the cases run alone (they listen to the shared sound server's timing).
  cmake_parse_arguments(T "QML;SERIAL;DESKTOP;BARE" "TIMEOUT;SCREEN" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock ${T_LIBS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(serial)
  if(T_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  set(env "VELL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "VELL_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(T_DESKTOP)
    if(T_SCREEN)
      list(APPEND env "VELL_SCREEN_SIZE=${T_SCREEN}")
    endif()
    set(runner under-window-manager)
    if(T_BARE)
      set(runner on-bare-x-display)
    endif()
    add_test(NAME ${name}
      COMMAND ${PROJECT_SOURCE_DIR}/tools/lib/${runner} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}" LABELS "${T_LABELS}" ${serial})
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS
    PROPERTIES TIMEOUT ${T_TIMEOUT} ${serial})

  # The environment and the labels are lists, which gtest_discover_tests'
  # PROPERTIES would split into separate arguments (a second label became a
  # property name and was lost); so both are set from a ctest include file that
  # runs after the discovered cases are known.
  if(T_QML)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(CONFIGURE OUTPUT ${env_file} CONTENT
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"@env@\" LABELS \"@T_LABELS@\")\nendif()\n" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
endfunction()

# vell_lock_gtest_cases(NAME RESOURCE CASE...)
# The named cases of the GoogleTest program NAME take RESOURCE one at a time
# (ctest's RESOURCE_LOCK), for cases that would collide side by side, such as
# two that listen on one fixed port. Set once the discovered cases are known; a
# case no longer there is warned of, as its lock would be lost unseen.
function(vell_lock_gtest_cases name resource)
  set(lock_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_${resource}_lock.cmake)
  set(cases "${ARGN}")
  file(CONFIGURE OUTPUT ${lock_file} CONTENT [=[
foreach(case @cases@)
  list(FIND @name@_TESTS "${case}" index)
  if(index EQUAL -1)
    message(WARNING "@name@ has no case ${case} to lock @resource@ for")
  else()
    set_tests_properties("${case}" PROPERTIES RESOURCE_LOCK @resource@)
  endif()
endforeach()
]=] @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${lock_file})
endfunction()
