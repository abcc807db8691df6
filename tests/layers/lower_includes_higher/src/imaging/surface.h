// A core header that reaches up into the show: the include check must refuse it.
#pragma once

#include "app/window.h"
#include "imaging/bitmap.h"
