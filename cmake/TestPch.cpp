// The object that carries the tests' precompiled header (CMakeLists.txt: tarvello_test_pch).
