#include "ruk/core/keys/keys.hpp"
#include "ruk/events/v1/access.pb.h"
#  include <ruk/api/http/api_error.hpp>
