// Core code that reaches into the tools: the include check must refuse it.
#include "common/image.h"
#include "convert/converter.h"
