#pragma once
// Marks libdravik's public interface. The library is built with hidden
// visibility and a version script, so only what carries this mark (and the
// class members, vtables and type information of the marked classes) is
// exported.

#define DRAVIK_API __attribute__((visibility("default")))
