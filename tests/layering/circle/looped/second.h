// The other module of the circle, which uses the first.
#pragma once

#include "looped/first.h"
