#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

/// The user that the tests act as where permission bits must stop them.
constexpr uid_t nobody = 65534;

/// Runs the action in a child process as the user nobody and gives back the text it ends with,
/// so that permission bits stop it as they stop an ordinary user; CI runs as root, which they do
/// not stop. A child that cannot become nobody, or fails to hand back its text, gives a text that
/// says so, which no test expects.
std::string asNobody(const std::function<std::string()>& action);
