include(GoogleTest)

# vell_add_gtest(NAME SOURCES file... LIBS lib... [LABELS label...] [QML] [TIMEOUT s])
# Builds one GoogleTest program and registers its cases with CTest.
# QML marks tests that load QML: they run on the offscreen platform.
function(vell_add_gtest name)
  cmake_parse_arguments(T "QML" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock ${T_LIBS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(env "VELL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "VELL_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(T_QML)
    list(APPEND env "QT_QPA_PLATFORM=offscreen" "QML_IMPORT_PATH=${PROJECT_BINARY_DIR}/qml")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}" ENVIRONMENT "${env}")
endfunction()
