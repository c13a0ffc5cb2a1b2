#pragma once
// The protocol's exported names contain dots and "::" and may start with a digit, which no
// C++ identifier can, so each is a quoted assembler alias of a hidden internal symbol. An
// alias must sit in the translation unit that defines its target, so each defining file
// ends with its aliases; only the shared object is built with KORRO_EXPORT_PROTOCOL_NAMES.

#define KORRO_EXPORT_FUNCTION(name, target) ".globl \"" name "\"\n.type \"" name "\",@function\n.set \"" name "\"," target "\n"

#define KORRO_EXPORT_OBJECT(name, target, size) \
    ".globl \"" name "\"\n.type \"" name "\",@object\n.size \"" name "\"," #size "\n.set \"" name "\"," target "\n"
