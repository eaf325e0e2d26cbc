// The process-wide symbol table and the predefined symbols (and, below, the
// address table and the predefined addresses), all in this one translation
// unit so that their order of construction is the order of definition.
#include "VVGlobalsCache.h"

namespace {

// Everything here is built before the default-priority static initialisers
// of the library's other files, so those may already intern symbols and read
// the predefined ones. Within this file the order of definition holds.
#define VV_INIT_FIRST __attribute__((init_priority(101)))

// Holds the table without ever destroying it: a host may still hold symbols
// while it unloads the library, and a destroyed table would leave them
// dangling.
union VVSymbolTableHolder {
    // A union does not construct its members by itself, so this initialiser is what builds the
    // table, in place inside the holder's own static storage. The flag is false here and true in
    // VVAddressTableHolder, so one holder shared by both tables would have to take it as a
    // parameter.
    VVSymbolTableHolder() : table(false) {}
    // The empty body is what keeps the table alive: a union's destructor does not run the
    // destructors of its members. It has to be written out all the same, because a member with a
    // non-trivial destructor deletes the implicit one, and "= default" would then be deleted too
    // and the static object below would not compile.
    ~VVSymbolTableHolder() {}
    // The holder is a static object, so the address of this member is a constant. That is what
    // lets the constinit reference below bind to it without running any code. A bound reference is
    // not yet a built table, though: until the holder's constructor has run, it names zero-filled
    // storage.
    VVSymbolTable table;
};

// This has to stay above the first symbol. All the definitions here share one priority and
// therefore run from top to bottom, so a symbol placed higher would call lookup() on a table that
// is not constructed. The priority orders this file only against later priorities; against another
// file that also uses 101 it promises nothing.
VVSymbolTableHolder sSymbolTableHolder VV_INIT_FIRST;

// Turns a literal into the table entry that a VVSymbol is then built from. The callers are the
// symbol definitions below, each passing a string literal, so text is not null here. They run
// during static initialisation, where no caller can catch anything: an exception leaving lookup()
// would end the process.
VVSymbolBase* intern(const char* text) {
    // The holder is used directly, but gVVSymbolTable names the same object, so a symbol interned
    // through that reference later on shares its entries and ids with the predefined ones.
    return sSymbolTableHolder.table.lookup(text);
}

} // namespace

// Bound at compile time, so it is valid even before any initialiser runs.
constinit VVSymbolTable& gVVSymbolTable = sSymbolTableHolder.table;

// Interned in this order: the position in the list is the symbol id (the
// empty text finds the entry the table made with id 0).
const VVSymbol kVVSymEmpty VV_INIT_FIRST{intern("")};
// Id 1, straight after the empty symbol. A const at namespace scope is private to its file unless
// an earlier declaration makes it extern, so a symbol added to this list also needs an extern
// declaration before other files can link to it.
const VVSymbol kVVSymSlash VV_INIT_FIRST{intern("/")};
// Id 2. The constants for punctuation spell the character out because an identifier cannot contain
// it; the interned text is the single character.
const VVSymbol kVVSymDot VV_INIT_FIRST{intern(".")};
const VVSymbol kVVSymColon VV_INIT_FIRST{intern(":")};
const VVSymbol kVVSymStar VV_INIT_FIRST{intern("*")};
// Five entries come before this one (the empty text, slash, dot, colon and star), so its id is 5.
// The three below follow as 6, 7 and 8, with set before get for each width.
const VVSymbol kVVSym_setVector32 VV_INIT_FIRST{intern("setVector32")};
const VVSymbol kVVSym_getVector32 VV_INIT_FIRST{intern("getVector32")};
const VVSymbol kVVSym_setVector64 VV_INIT_FIRST{intern("setVector64")};
const VVSymbol kVVSym_getVector64 VV_INIT_FIRST{intern("getVector64")};
// Id 9. Inserting a line above this one would make it 10 and raise the id of every later symbol by
// one as well, so the order of this list is part of its meaning and is not just layout.
const VVSymbol kVVSym_alloc VV_INIT_FIRST{intern("alloc")};
const VVSymbol kVVSym_attribute VV_INIT_FIRST{intern("attribute")};
const VVSymbol kVVSym_audioEngineWillProcess VV_INIT_FIRST{intern("audioEngineWillProcess")};
const VVSymbol kVVSym_baton VV_INIT_FIRST{intern("baton")};
const VVSymbol kVVSym_both VV_INIT_FIRST{intern("both")};
const VVSymbol kVVSym_bypass VV_INIT_FIRST{intern("bypass")};
const VVSymbol kVVSym_clear VV_INIT_FIRST{intern("clear")};
// Four separate entries although they share a beginning: clipmode is 16, clip 17, cliplow 18 and
// cliphigh 19. A shared beginning does not relate the symbols to each other.
const VVSymbol kVVSym_clipmode VV_INIT_FIRST{intern("clipmode")};
const VVSymbol kVVSym_clip VV_INIT_FIRST{intern("clip")};
const VVSymbol kVVSym_cliplow VV_INIT_FIRST{intern("cliplow")};
const VVSymbol kVVSym_cliphigh VV_INIT_FIRST{intern("cliphigh")};
const VVSymbol kVVSym_exclude VV_INIT_FIRST{intern("exclude")};
const VVSymbol kVVSym_wrap VV_INIT_FIRST{intern("wrap")};
const VVSymbol kVVSym_fold VV_INIT_FIRST{intern("fold")};
const VVSymbol kVVSym_function VV_INIT_FIRST{intern("function")};
const VVSymbol kVVSym_high VV_INIT_FIRST{intern("high")};
const VVSymbol kVVSym_include VV_INIT_FIRST{intern("include")};
const VVSymbol kVVSym_instance VV_INIT_FIRST{intern("instance")};
const VVSymbol kVVSym_low VV_INIT_FIRST{intern("low")};
const VVSymbol kVVSym_maxNumChannels VV_INIT_FIRST{intern("maxNumChannels")};
const VVSymbol kVVSym_mode VV_INIT_FIRST{intern("mode")};
const VVSymbol kVVSym_name VV_INIT_FIRST{intern("name")};
const VVSymbol kVVSym_none VV_INIT_FIRST{intern("none")};
const VVSymbol kVVSym_notification VV_INIT_FIRST{intern("notification")};
const VVSymbol kVVSym_notify VV_INIT_FIRST{intern("notify")};
const VVSymbol kVVSym_numChannels VV_INIT_FIRST{intern("numChannels")};
const VVSymbol kVVSym_object VV_INIT_FIRST{intern("object")};
const VVSymbol kVVSym_parent VV_INIT_FIRST{intern("parent")};
const VVSymbol kVVSym_part VV_INIT_FIRST{intern("part")};
const VVSymbol kVVSym_priority VV_INIT_FIRST{intern("priority")};
const VVSymbol kVVSym_processInPlace VV_INIT_FIRST{intern("processInPlace")};
const VVSymbol kVVSym_range VV_INIT_FIRST{intern("range")};
const VVSymbol kVVSym_resonance VV_INIT_FIRST{intern("resonance")};
const VVSymbol kVVSym_restrict VV_INIT_FIRST{intern("restrict")};
const VVSymbol kVVSym_updateMaxNumChannels VV_INIT_FIRST{intern("updateMaxNumChannels")};
const VVSymbol kVVSym_updateSampleRate VV_INIT_FIRST{intern("updateSampleRate")};
const VVSymbol kVVSym_value VV_INIT_FIRST{intern("value")};
const VVSymbol kVVSym_vectorSize VV_INIT_FIRST{intern("vectorSize")};
const VVSymbol kVVSym_sampleRate VV_INIT_FIRST{intern("sampleRate")};
const VVSymbol kVVSym_schema VV_INIT_FIRST{intern("schema")};
const VVSymbol kVVSym_tcp VV_INIT_FIRST{intern("tcp")};
const VVSymbol kVVSym_udp VV_INIT_FIRST{intern("udp")};
// From here to sawtoothMod each plain name is followed directly by its Mod form, so the partner's
// id is one higher: sine is 51 and sineMod 52, triangle is 57 and triangleMod 58. A line inserted
// between the two halves of a pair would break that.
const VVSymbol kVVSym_sine VV_INIT_FIRST{intern("sine")};
const VVSymbol kVVSym_sineMod VV_INIT_FIRST{intern("sineMod")};
const VVSymbol kVVSym_cosine VV_INIT_FIRST{intern("cosine")};
const VVSymbol kVVSym_cosineMod VV_INIT_FIRST{intern("cosineMod")};
const VVSymbol kVVSym_square VV_INIT_FIRST{intern("square")};
const VVSymbol kVVSym_squareMod VV_INIT_FIRST{intern("squareMod")};
const VVSymbol kVVSym_triangle VV_INIT_FIRST{intern("triangle")};
const VVSymbol kVVSym_triangleMod VV_INIT_FIRST{intern("triangleMod")};
// Id 59, with a small r. kVVSym_Ramp, further down, is a different symbol with id 109.
const VVSymbol kVVSym_ramp VV_INIT_FIRST{intern("ramp")};
const VVSymbol kVVSym_rampMod VV_INIT_FIRST{intern("rampMod")};
const VVSymbol kVVSym_sawtooth VV_INIT_FIRST{intern("sawtooth")};
const VVSymbol kVVSym_sawtoothMod VV_INIT_FIRST{intern("sawtoothMod")};
const VVSymbol kVVSym_adsr VV_INIT_FIRST{intern("adsr")};
const VVSymbol kVVSym_audiosignal VV_INIT_FIRST{intern("audiosignal")};
const VVSymbol kVVSym_audiosignalarray VV_INIT_FIRST{intern("audiosignalarray")};
const VVSymbol kVVSym_dcblock VV_INIT_FIRST{intern("dcblock")};
const VVSymbol kVVSym_gain VV_INIT_FIRST{intern("gain")};
// The text is a C++ keyword, which could not be an identifier by itself; behind the prefix it can.
// The same holds for the constants for "return", "namespace" and "case" below.
const VVSymbol kVVSym_operator VV_INIT_FIRST{intern("operator")};
const VVSymbol kVVSym_phasor VV_INIT_FIRST{intern("phasor")};
const VVSymbol kVVSym_matrix VV_INIT_FIRST{intern("matrix")};
const VVSymbol kVVSym_matrixarray VV_INIT_FIRST{intern("matrixarray")};
const VVSymbol kVVSym_dimensions VV_INIT_FIRST{intern("dimensions")};
const VVSymbol kVVSym_type VV_INIT_FIRST{intern("type")};
const VVSymbol kVVSym_elementCount VV_INIT_FIRST{intern("elementCount")};
const VVSymbol kVVSym_samplematrix VV_INIT_FIRST{intern("samplematrix")};
const VVSymbol kVVSym_buffer VV_INIT_FIRST{intern("buffer")};
// The ids of the number formats follow their place in the list and not their width: float32 is 77,
// float64 is 78, then int8 is 79, uint8 is 80, and so on in signed and unsigned pairs up to uint64
// with 86.
const VVSymbol kVVSym_float32 VV_INIT_FIRST{intern("float32")};
const VVSymbol kVVSym_float64 VV_INIT_FIRST{intern("float64")};
const VVSymbol kVVSym_int8 VV_INIT_FIRST{intern("int8")};
const VVSymbol kVVSym_uint8 VV_INIT_FIRST{intern("uint8")};
const VVSymbol kVVSym_int16 VV_INIT_FIRST{intern("int16")};
const VVSymbol kVVSym_uint16 VV_INIT_FIRST{intern("uint16")};
const VVSymbol kVVSym_int32 VV_INIT_FIRST{intern("int32")};
const VVSymbol kVVSym_uint32 VV_INIT_FIRST{intern("uint32")};
const VVSymbol kVVSym_int64 VV_INIT_FIRST{intern("int64")};
const VVSymbol kVVSym_uint64 VV_INIT_FIRST{intern("uint64")};
const VVSymbol kVVSym_boolean VV_INIT_FIRST{intern("boolean")};
// An ordinary entry whose text happens to be the word "symbol"; its id is 88, with pointer and
// string after it as 89 and 90.
const VVSymbol kVVSym_symbol VV_INIT_FIRST{intern("symbol")};
const VVSymbol kVVSym_pointer VV_INIT_FIRST{intern("pointer")};
const VVSymbol kVVSym_string VV_INIT_FIRST{intern("string")};
const VVSymbol kVVSym_Application VV_INIT_FIRST{intern("Application")};
const VVSymbol kVVSym_ApplicationManager VV_INIT_FIRST{intern("ApplicationManager")};
const VVSymbol kVVSym_Container VV_INIT_FIRST{intern("Container")};
const VVSymbol kVVSym_Cue VV_INIT_FIRST{intern("Cue")};
const VVSymbol kVVSym_CueManager VV_INIT_FIRST{intern("CueManager")};
const VVSymbol kVVSym_Data VV_INIT_FIRST{intern("Data")};
const VVSymbol kVVSym_Explorer VV_INIT_FIRST{intern("Explorer")};
const VVSymbol kVVSym_Input VV_INIT_FIRST{intern("Input")};
// The dot belongs to the text, so this is one entry with id 99 and not a combination of
// kVVSym_Input and kVVSymDot. The constant's name leaves the dot out, so it cannot be used to work
// out the text.
const VVSymbol kVVSym_InputAudio VV_INIT_FIRST{intern("Input.audio")};
const VVSymbol kVVSym_Mapper VV_INIT_FIRST{intern("Mapper")};
const VVSymbol kVVSym_MapperManager VV_INIT_FIRST{intern("MapperManager")};
// Id 102. The lower-case kVVSym_mirror is a separate symbol with id 178.
const VVSymbol kVVSym_Mirror VV_INIT_FIRST{intern("Mirror")};
const VVSymbol kVVSym_NodeInfo VV_INIT_FIRST{intern("NodeInfo")};
const VVSymbol kVVSym_OpmlHandler VV_INIT_FIRST{intern("OpmlHandler")};
const VVSymbol kVVSym_Output VV_INIT_FIRST{intern("Output")};
// As with Input.audio, the whole dotted text is one entry, here with id 106; kVVSym_Output just
// above is another, with id 105.
const VVSymbol kVVSym_OutputAudio VV_INIT_FIRST{intern("Output.audio")};
const VVSymbol kVVSym_Preset VV_INIT_FIRST{intern("Preset")};
const VVSymbol kVVSym_PresetManager VV_INIT_FIRST{intern("PresetManager")};
const VVSymbol kVVSym_Ramp VV_INIT_FIRST{intern("Ramp")};
// Id 110, while the lower-case kVVSym_receiver has id 202. Script below is doubled in the same
// way, as 112 here and 210 in lower case.
const VVSymbol kVVSym_Receiver VV_INIT_FIRST{intern("Receiver")};
const VVSymbol kVVSym_Sender VV_INIT_FIRST{intern("Sender")};
const VVSymbol kVVSym_Script VV_INIT_FIRST{intern("Script")};
const VVSymbol kVVSym_Subscriber VV_INIT_FIRST{intern("Subscriber")};
const VVSymbol kVVSym_TextHandler VV_INIT_FIRST{intern("TextHandler")};
const VVSymbol kVVSym_Viewer VV_INIT_FIRST{intern("Viewer")};
const VVSymbol kVVSym_XmlHandler VV_INIT_FIRST{intern("XmlHandler")};
const VVSymbol kVVSym_ClockDurationChanged VV_INIT_FIRST{intern("ClockDurationChanged")};
const VVSymbol kVVSym_ClockOffsetChanged VV_INIT_FIRST{intern("ClockOffsetChanged")};
const VVSymbol kVVSym_ClockSpeedChanged VV_INIT_FIRST{intern("ClockSpeedChanged")};
const VVSymbol kVVSym_ClockRunningChanged VV_INIT_FIRST{intern("ClockRunningChanged")};
const VVSymbol kVVSym_ClockTicked VV_INIT_FIRST{intern("ClockTicked")};
const VVSymbol kVVSym_active VV_INIT_FIRST{intern("active")};
const VVSymbol kVVSym_monitor VV_INIT_FIRST{intern("monitor")};
const VVSymbol kVVSym_monitorIn VV_INIT_FIRST{intern("monitorIn")};
const VVSymbol kVVSym_monitorOut VV_INIT_FIRST{intern("monitorOut")};
const VVSymbol kVVSym_address VV_INIT_FIRST{intern("address")};
const VVSymbol kVVSym_addresses VV_INIT_FIRST{intern("addresses")};
const VVSymbol kVVSym_alias VV_INIT_FIRST{intern("alias")};
const VVSymbol kVVSym_alphabetic VV_INIT_FIRST{intern("alphabetic")};
const VVSymbol kVVSym_attributes VV_INIT_FIRST{intern("attributes")};
const VVSymbol kVVSym_array VV_INIT_FIRST{intern("array")};
const VVSymbol kVVSym_brothers VV_INIT_FIRST{intern("brothers")};
const VVSymbol kVVSym_children VV_INIT_FIRST{intern("children")};
const VVSymbol kVVSym_command VV_INIT_FIRST{intern("command")};
// Differs from the line above only in the capital C, and yet is an entry of its own: command is
// 134 and Command 135. If the two shared one entry, every id after them would fall one behind its
// position in the list.
const VVSymbol kVVSym_Command VV_INIT_FIRST{intern("Command")};
const VVSymbol kVVSym_comment VV_INIT_FIRST{intern("comment")};
const VVSymbol kVVSym_content VV_INIT_FIRST{intern("content")};
const VVSymbol kVVSym_ConvertToAppName VV_INIT_FIRST{intern("ConvertToAppName")};
const VVSymbol kVVSym_ConvertToVVName VV_INIT_FIRST{intern("ConvertToVVName")};
const VVSymbol kVVSym_created VV_INIT_FIRST{intern("created")};
// The text is the one character "-" and not the word "dash", so looking up "dash" does not give
// this symbol.
const VVSymbol kVVSym_dash VV_INIT_FIRST{intern("-")};
const VVSymbol kVVSym_dataspace VV_INIT_FIRST{intern("dataspace")};
const VVSymbol kVVSym_dataspaceUnit VV_INIT_FIRST{intern("dataspaceUnit")};
const VVSymbol kVVSym_debug VV_INIT_FIRST{intern("debug")};
const VVSymbol kVVSym_decimal VV_INIT_FIRST{intern("decimal")};
const VVSymbol kVVSym_descendants VV_INIT_FIRST{intern("descendants")};
const VVSymbol kVVSym_description VV_INIT_FIRST{intern("description")};
const VVSymbol kVVSym_destroyed VV_INIT_FIRST{intern("destroyed")};
const VVSymbol kVVSym_directory VV_INIT_FIRST{intern("directory")};
const VVSymbol kVVSym_Dump VV_INIT_FIRST{intern("Dump")};
const VVSymbol kVVSym_end VV_INIT_FIRST{intern("end")};
const VVSymbol kVVSym_external VV_INIT_FIRST{intern("external")};
const VVSymbol kVVSym_Fill VV_INIT_FIRST{intern("Fill")};
const VVSymbol kVVSym_filter VV_INIT_FIRST{intern("filter")};
const VVSymbol kVVSym_flag VV_INIT_FIRST{intern("flag")};
const VVSymbol kVVSym_Flatten VV_INIT_FIRST{intern("Flatten")};
const VVSymbol kVVSym_flattened VV_INIT_FIRST{intern("flattened")};
const VVSymbol kVVSym_freeze VV_INIT_FIRST{intern("freeze")};
const VVSymbol kVVSym_generic VV_INIT_FIRST{intern("generic")};
const VVSymbol kVVSym_Get VV_INIT_FIRST{intern("Get")};
const VVSymbol kVVSym_global VV_INIT_FIRST{intern("global")};
const VVSymbol kVVSym_Go VV_INIT_FIRST{intern("Go")};
const VVSymbol kVVSym_Grab VV_INIT_FIRST{intern("Grab")};
const VVSymbol kVVSym_highlight VV_INIT_FIRST{intern("highlight")};
const VVSymbol kVVSym_Init VV_INIT_FIRST{intern("Init")};
const VVSymbol kVVSym_initialized VV_INIT_FIRST{intern("initialized")};
const VVSymbol kVVSym_inputUnit VV_INIT_FIRST{intern("inputUnit")};
// Placed beside inputUnit and not in alphabetical order, with ids 167 and 168. Sorting it in after
// offset would give it id 185 and lower the seventeen symbols from instances to offset by one
// each, so tidying the order is not a neutral change.
const VVSymbol kVVSym_outputUnit VV_INIT_FIRST{intern("outputUnit")};
const VVSymbol kVVSym_instances VV_INIT_FIRST{intern("instances")};
const VVSymbol kVVSym_integer VV_INIT_FIRST{intern("integer")};
const VVSymbol kVVSym_life VV_INIT_FIRST{intern("life")};
const VVSymbol kVVSym_lines VV_INIT_FIRST{intern("lines")};
const VVSymbol kVVSym_local VV_INIT_FIRST{intern("local")};
const VVSymbol kVVSym_lookfor VV_INIT_FIRST{intern("lookfor")};
const VVSymbol kVVSym_Map VV_INIT_FIRST{intern("Map")};
const VVSymbol kVVSym_message VV_INIT_FIRST{intern("message")};
const VVSymbol kVVSym_mix VV_INIT_FIRST{intern("mix")};
const VVSymbol kVVSym_mirror VV_INIT_FIRST{intern("mirror")};
const VVSymbol kVVSym_model VV_INIT_FIRST{intern("model")};
const VVSymbol kVVSym_mute VV_INIT_FIRST{intern("mute")};
const VVSymbol kVVSym_names VV_INIT_FIRST{intern("names")};
const VVSymbol kVVSym_namespace VV_INIT_FIRST{intern("namespace")};
const VVSymbol kVVSym_nodeAddress VV_INIT_FIRST{intern("nodeAddress")};
const VVSymbol kVVSym_objectCache VV_INIT_FIRST{intern("objectCache")};
const VVSymbol kVVSym_offset VV_INIT_FIRST{intern("offset")};
const VVSymbol kVVSym_parameter VV_INIT_FIRST{intern("parameter")};
const VVSymbol kVVSym_preview VV_INIT_FIRST{intern("preview")};
const VVSymbol kVVSym_proxy VV_INIT_FIRST{intern("proxy")};
const VVSymbol kVVSym_rangeBounds VV_INIT_FIRST{intern("rangeBounds")};
const VVSymbol kVVSym_rangeClipmode VV_INIT_FIRST{intern("rangeClipmode")};
const VVSymbol kVVSym_rampDrive VV_INIT_FIRST{intern("rampDrive")};
const VVSymbol kVVSym_rampFunction VV_INIT_FIRST{intern("rampFunction")};
const VVSymbol kVVSym_RampGo VV_INIT_FIRST{intern("RampGo")};
const VVSymbol kVVSym_RampSet VV_INIT_FIRST{intern("RampSet")};
const VVSymbol kVVSym_RampSlide VV_INIT_FIRST{intern("RampSlide")};
const VVSymbol kVVSym_rampStatus VV_INIT_FIRST{intern("rampStatus")};
const VVSymbol kVVSym_RampTarget VV_INIT_FIRST{intern("RampTarget")};
const VVSymbol kVVSym_Read VV_INIT_FIRST{intern("Read")};
const VVSymbol kVVSym_ReadAgain VV_INIT_FIRST{intern("ReadAgain")};
const VVSymbol kVVSym_readonly VV_INIT_FIRST{intern("readonly")};
const VVSymbol kVVSym_Recall VV_INIT_FIRST{intern("Recall")};
const VVSymbol kVVSym_receiver VV_INIT_FIRST{intern("receiver")};
const VVSymbol kVVSym_repetitionsFilter VV_INIT_FIRST{intern("repetitionsFilter")};
const VVSymbol kVVSym_return VV_INIT_FIRST{intern("return")};
const VVSymbol kVVSym_returnedValue VV_INIT_FIRST{intern("returnedValue")};
const VVSymbol kVVSym_Run VV_INIT_FIRST{intern("Run")};
const VVSymbol kVVSym_running VV_INIT_FIRST{intern("running")};
const VVSymbol kVVSym_SelectionRefresh VV_INIT_FIRST{intern("SelectionRefresh")};
const VVSymbol kVVSym_Send VV_INIT_FIRST{intern("Send")};
const VVSymbol kVVSym_script VV_INIT_FIRST{intern("script")};
const VVSymbol kVVSym_service VV_INIT_FIRST{intern("service")};
// The text is "#" and not the word "sharp"; the id is 212.
const VVSymbol kVVSym_sharp VV_INIT_FIRST{intern("#")};
const VVSymbol kVVSym_signal VV_INIT_FIRST{intern("signal")};
const VVSymbol kVVSym_start VV_INIT_FIRST{intern("start")};
const VVSymbol kVVSym_stop VV_INIT_FIRST{intern("stop")};
// Id 216, next to the lower-case stop with 215. Both constants have the same type, so using one
// for the other compiles and simply names the wrong symbol.
const VVSymbol kVVSym_Stop VV_INIT_FIRST{intern("Stop")};
const VVSymbol kVVSym_Subscribe VV_INIT_FIRST{intern("Subscribe")};
const VVSymbol kVVSym_tags VV_INIT_FIRST{intern("tags")};
const VVSymbol kVVSym_target VV_INIT_FIRST{intern("target")};
const VVSymbol kVVSym_Tick VV_INIT_FIRST{intern("Tick")};
const VVSymbol kVVSym_unit VV_INIT_FIRST{intern("unit")};
const VVSymbol kVVSym_Update VV_INIT_FIRST{intern("Update")};
const VVSymbol kVVSym_valueDefault VV_INIT_FIRST{intern("valueDefault")};
const VVSymbol kVVSym_valueStepsize VV_INIT_FIRST{intern("valueStepsize")};
const VVSymbol kVVSym_viewFreeze VV_INIT_FIRST{intern("viewFreeze")};
const VVSymbol kVVSym_view VV_INIT_FIRST{intern("view")};
// Interned in capitals throughout, so the text used to find it has to be in capitals too.
const VVSymbol kVVSym_WAIT VV_INIT_FIRST{intern("WAIT")};
const VVSymbol kVVSym_Write VV_INIT_FIRST{intern("Write")};
const VVSymbol kVVSym_WriteAgain VV_INIT_FIRST{intern("WriteAgain")};
const VVSymbol kVVSym_xmlHandlerReadingComment VV_INIT_FIRST{intern("xmlHandlerReadingComment")};
const VVSymbol kVVSym_xmlHandlerReadingEnds VV_INIT_FIRST{intern("xmlHandlerReadingEnds")};
const VVSymbol kVVSym_xmlHandlerReadingStarts VV_INIT_FIRST{intern("xmlHandlerReadingStarts")};
const VVSymbol kVVSym_TimeEvent VV_INIT_FIRST{intern("TimeEvent")};
const VVSymbol kVVSym_ConditionReadyChanged VV_INIT_FIRST{intern("ConditionReadyChanged")};
const VVSymbol kVVSym_EventDateChanged VV_INIT_FIRST{intern("EventDateChanged")};
const VVSymbol kVVSym_EventStatusChanged VV_INIT_FIRST{intern("EventStatusChanged")};
// Not the same as kVVSym_ProcessStart further down: "ProcessStarted" has id 237 and "ProcessStart"
// has 264. ProcessEnded (238) and ProcessEnd (265) are just as close in spelling and just as
// separate.
const VVSymbol kVVSym_ProcessStarted VV_INIT_FIRST{intern("ProcessStarted")};
const VVSymbol kVVSym_ProcessEnded VV_INIT_FIRST{intern("ProcessEnded")};
const VVSymbol kVVSym_ProcessDisposed VV_INIT_FIRST{intern("ProcessDisposed")};
const VVSymbol kVVSym_ProcessDurationMinReached VV_INIT_FIRST{intern("ProcessDurationMinReached")};
const VVSymbol kVVSym_case VV_INIT_FIRST{intern("case")};
const VVSymbol kVVSym_color VV_INIT_FIRST{intern("color")};
const VVSymbol kVVSym_Compile VV_INIT_FIRST{intern("Compile")};
const VVSymbol kVVSym_compiled VV_INIT_FIRST{intern("compiled")};
const VVSymbol kVVSym_condition VV_INIT_FIRST{intern("condition")};
const VVSymbol kVVSym_date VV_INIT_FIRST{intern("date")};
const VVSymbol kVVSym_Dispose VV_INIT_FIRST{intern("Dispose")};
const VVSymbol kVVSym_duration VV_INIT_FIRST{intern("duration")};
const VVSymbol kVVSym_durationMin VV_INIT_FIRST{intern("durationMin")};
const VVSymbol kVVSym_durationMax VV_INIT_FIRST{intern("durationMax")};
const VVSymbol kVVSym_endDate VV_INIT_FIRST{intern("endDate")};
const VVSymbol kVVSym_event VV_INIT_FIRST{intern("event")};
const VVSymbol kVVSym_eventDisposed VV_INIT_FIRST{intern("eventDisposed")};
const VVSymbol kVVSym_eventHappened VV_INIT_FIRST{intern("eventHappened")};
const VVSymbol kVVSym_eventPending VV_INIT_FIRST{intern("eventPending")};
const VVSymbol kVVSym_eventWaiting VV_INIT_FIRST{intern("eventWaiting")};
const VVSymbol kVVSym_expression VV_INIT_FIRST{intern("expression")};
const VVSymbol kVVSym_Goto VV_INIT_FIRST{intern("Goto")};
const VVSymbol kVVSym_Happen VV_INIT_FIRST{intern("Happen")};
const VVSymbol kVVSym_Limit VV_INIT_FIRST{intern("Limit")};
const VVSymbol kVVSym_Move VV_INIT_FIRST{intern("Move")};
const VVSymbol kVVSym_Pause VV_INIT_FIRST{intern("Pause")};
const VVSymbol kVVSym_Process VV_INIT_FIRST{intern("Process")};
const VVSymbol kVVSym_ProcessStart VV_INIT_FIRST{intern("ProcessStart")};
const VVSymbol kVVSym_ProcessEnd VV_INIT_FIRST{intern("ProcessEnd")};
const VVSymbol kVVSym_ready VV_INIT_FIRST{intern("ready")};
const VVSymbol kVVSym_redundancy VV_INIT_FIRST{intern("redundancy")};
const VVSymbol kVVSym_Resume VV_INIT_FIRST{intern("Resume")};
const VVSymbol kVVSym_recorded VV_INIT_FIRST{intern("recorded")};
const VVSymbol kVVSym_rigid VV_INIT_FIRST{intern("rigid")};
const VVSymbol kVVSym_sampled VV_INIT_FIRST{intern("sampled")};
const VVSymbol kVVSym_samples VV_INIT_FIRST{intern("samples")};
const VVSymbol kVVSym_speed VV_INIT_FIRST{intern("speed")};
const VVSymbol kVVSym_startDate VV_INIT_FIRST{intern("startDate")};
const VVSymbol kVVSym_status VV_INIT_FIRST{intern("status")};
const VVSymbol kVVSym_Trigger VV_INIT_FIRST{intern("Trigger")};
const VVSymbol kVVSym_verticalPosition VV_INIT_FIRST{intern("verticalPosition")};
const VVSymbol kVVSym_verticalSize VV_INIT_FIRST{intern("verticalSize")};
const VVSymbol kVVSym_viewPosition VV_INIT_FIRST{intern("viewPosition")};
// The last predefined symbol, with id 280, which makes 281 in all with the empty one. A new symbol
// added after this line leaves the existing ids as they are, whereas one added anywhere above does
// not.
const VVSymbol kVVSym_viewZoom VV_INIT_FIRST{intern("viewZoom")};

//==============================================================================
// Address table and predefined addresses: defined here, after the symbols,
// with VV_INIT_FIRST, in this order: gVVAddressTable, kVVAdrsEmpty,
// kVVAdrsRoot, kVVAdrsZero.

namespace {

// Never destroyed, like the symbol table: a host may still hold addresses
// while it unloads the library.
union VVAddressTableHolder {
    // Constructs the table in place, as the symbol table's holder does, but with the flag set to
    // true.
    VVAddressTableHolder() : table(true) {}
    // Left empty so that the table is not destroyed along with the holder; it is needed for the
    // same language reason as in VVSymbolTableHolder.
    ~VVAddressTableHolder() {}
    // Lives at a fixed static address, which gVVAddressTable is bound to at compile time. Its
    // contents can be used only once the holder below has been constructed.
    VVAddressTable table;
};

// Stands after all the symbols and before the first address. Moved below the addresses, it would
// be constructed after they had been interned, and so would start its life over storage already in
// use.
VVAddressTableHolder sAddressTableHolder VV_INIT_FIRST;

} // namespace

// Bound at compile time, so it is valid even before any initialiser runs.
constinit VVAddressTable& gVVAddressTable = sAddressTableHolder.table;

// Interned in this order, so the empty address has id 0 in its table.
const VVAddress kVVAdrsEmpty VV_INIT_FIRST{""};
// Built directly from text, without a helper like intern(). It is interned second, so it must stay
// below kVVAdrsEmpty, which would otherwise lose id 0. The text equals that of kVVSymSlash, but
// this is an address in the address table and not that symbol.
const VVAddress kVVAdrsRoot VV_INIT_FIRST{"/"};
// Zero refers to the text, the single character "0", and not to the id: id 0 belongs to
// kVVAdrsEmpty. The argument is a string literal, so this is neither a null pointer nor a number,
// and unlike the root its text has no leading slash.
const VVAddress kVVAdrsZero VV_INIT_FIRST{"0"};
