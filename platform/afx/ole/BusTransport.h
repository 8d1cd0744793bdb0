#pragma once

// The session bus standing in for the table of running class objects. Private to ole/.
//
// A registered class object owns the bus name of its ProgID and serves, on
// /<ProgID with '.' as '/'>/ClassFactory, interface Pellomarch.ClassFactory:
//   CreateInstance() -> (o object, s server)   the new object's path and the server's unique name
// A single-use class object lets the name go as it serves its first request; any later request
// that still reaches it is answered by a copy of the program started for it (HandOff.h).
// Each object lives at /<ProgID path>/<n>, interface Pellomarch.Dispatch:
//   Release()                        only from the client that created it
//   QueryInterface(s iid) -> o       the same path when the object answers iid ("{...}")
//   GetIDsOfNames(as names) -> ai    the dispatch identifiers of members
// An object is also released when its client leaves the bus, and a copy started for automation
// ends when the bus itself goes.

#include "afx/CString.h"

#include <memory>

class COleObjectFactory;

namespace afx::ole {

class ClassObject {
public:
    explicit ClassObject(COleObjectFactory& factory);
    ~ClassObject();

    ClassObject(const ClassObject&) = delete;
    ClassObject& operator=(const ClassObject&) = delete;

    // False, with the reason on standard error, when the session bus cannot be reached.
    bool Register(const CString& busName);

private:
    class Adaptor;
    COleObjectFactory& m_factory;
    Adaptor* m_adaptor = nullptr; // a QObject; deleted with this
};

// Lets go of every object clients still hold, without releasing their targets: the program is
// ending. Afterwards the replies already sent are on the wire.
void ReleaseAllObjects();

} // namespace afx::ole
