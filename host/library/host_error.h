// The one kind of failure maphost's pieces throw: a line that says what went wrong.
#ifndef DOZIDADAD_HOST_HOST_ERROR_H
#define DOZIDADAD_HOST_HOST_ERROR_H

#include <stdexcept>
#include <string>

#include "quoted_text.h"

namespace maphost {

// Every failure a host meets, with one line that says what went wrong.
class HostError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Outside text in a message (a path, a name, a plug-in's text, the loader's reason): as it is
// when nothing in it needs escaping, otherwise quoted (quoted_text.h), so that a message stays
// one line and no control byte reaches the terminal. Where a message puts quotes round what it
// names, it uses dz::Quoted itself.
inline std::string Shown(const std::string &text) {
    return dz::Quoted(text, dz::Quote::kIfNeeded);
}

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
