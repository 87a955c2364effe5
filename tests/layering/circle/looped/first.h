// A module of a folder in a circle: it uses the second, which uses it.
#pragma once

#include "looped/second.h"
