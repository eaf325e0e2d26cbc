/// The registered class "MapperManager" (tags "mapper, manager"): an ordered
/// list of mappers ("Mapper", VVMapper.h) that an XML handler writes to and
/// reads from a mapper list file. Inside the handler's root element the file
/// holds one element "mapper" per mapper, whose XML attributes are the
/// mapper's attributes (but the three read-only ones) in their text form;
/// "input", "output" and "function" come first, so that on reading the bounds
/// and the function parameters are applied after what they depend on. An
/// element with an attribute "mute" holding one symbol other than "false"
/// makes no mapper.
///
/// Threads: no lock of its own; call it from the thread that drives the XML
/// handler.
#pragma once

#include "VVAddress.h"
#include "VVBase.h"
#include "VVList.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVXmlHandler;

class VVMapperManager : public VVObjectBase {
public:
    /// Registers "MapperManager" with the tags "mapper, manager".
    static VVErr registerClass();
    /// A new manager; the arguments go to VVObjectBase. Null when its
    /// attributes and messages could not be registered.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    explicit VVMapperManager(const VVValue& arguments);
    /// Empties the list (releasing the manager's handles: a mapper nobody
    /// else holds is freed, and stops).
    ~VVMapperManager() override;

    /// "address": empties the list, then keeps element 0 as an address when
    /// it is a symbol (".0" instances dropped), else the empty address.
    /// kVVErrNone.
    VVErr setAddress(const VVValue& value);
    /// "New": empties the list. kVVErrNone.
    VVErr New();
    /// "WriteAsXml" [handler]: one "mapper" element per mapper, in list
    /// order, at the handler's writer. kVVErrGeneric, nothing written, when
    /// element 0 holds no XML handler or no write runs.
    VVErr WriteAsXml(const VVValue& input, VVValue& output);
    /// "ReadFromXml" [handler]: the start of the file empties the list; each
    /// "mapper" element start appends a new mapper with the element's
    /// attributes applied in file order (values the mapper refuses, names it
    /// lacks and names that are not one symbol are skipped). kVVErrGeneric
    /// when element 0 holds no XML handler; kVVErrInstantiationFailed when
    /// no mapper can be made.
    VVErr ReadFromXml(const VVValue& input, VVValue& output);

    /// The mappers, in list order, as object elements.
    VVValue getMappers() const;

private:
    VVErr writeMapper(VVXmlHandler& handler, const VVObject& mapper);
    VVErr readMapper(VVXmlHandler& handler);

    VVAddress mAddress;
    VVList mMappers; ///< [mapper] entries
    VVErr mConstructionError = kVVErrNone;
};
