#pragma once
// Where this checkout's sources and its built program lie. Only one file is compiled with
// these folders: in the flags of every test they would make each object depend on the
// checkout's place, and a clone elsewhere could not reuse a cached build.

namespace testhilfe {

const char* quelle();
const char* programm();

}  // namespace testhilfe
