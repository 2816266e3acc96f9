#include "ruk/base/result.hpp"
#include "ruk/core/store/store_error.hpp"
