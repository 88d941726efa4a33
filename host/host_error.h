// The one kind of failure maphost's pieces throw: a line that says what went wrong.
#ifndef DOZIDADAD_HOST_HOST_ERROR_H
#define DOZIDADAD_HOST_HOST_ERROR_H

#include <stdexcept>

namespace maphost {

// Every failure a host meets, with one line that says what went wrong.
class HostError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace maphost

#endif  // DOZIDADAD_HOST_HOST_ERROR_H
