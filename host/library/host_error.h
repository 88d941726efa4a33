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

// The ones the host library tells apart: no plug-in file of that name, a file that is no map
// plug-in (an export missing, an unknown kind tag), and a map whose editor is not there.
class PluginNotFound : public HostError {
  public:
    using HostError::HostError;
};
class NotAMap : public HostError {
  public:
    using HostError::HostError;
};
class NoEditor : public HostError {
  public:
    using HostError::HostError;
};

}  // namespace maphost

#endif  // DOZIDADAD_HOST_HOST_ERROR_H
