// The intro block of the running program, as the front ends see it: the built-in intro read out
// of it, another one put in its place before the program starts.
#pragma once

#include "formats/intro/intro_file.h"

namespace host::intro {

// The intro the program was built with. Valid only before InstallIntro has replaced it.
formats::intro::Intro BuiltinIntro();

// Puts a checked intro into the block (the tune's unused room zeroed). Call it before the
// machine runs the program; the program then shows this intro on every run.
void InstallIntro(const formats::intro::Intro& intro);

}  // namespace host::intro
