#include "ruk/api/http/route.hpp"
#include "ruk/core/keys/keys.hpp"
#include "ruk/events/v1/spaces.pb.h"
