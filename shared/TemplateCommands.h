// The command of the string context (kind 1280), for the program. The core
// declares the same number beside its string context.
#pragma once

// Control: the template (zero-terminated text); Inquire: the template;
// GetResult: the filled text. Text results use the size protocol: argument
// kSizeQuery (ContextCommands.h) gives the length as an int, argument 0 the
// characters without a terminator. Process fills the template.
constexpr int kCmdTemplate = 1281;
