// A library on the shared gSOAP runtime: its namespace table and serializers
// are found by that runtime through the process's symbol lookup, as for any
// library built the usual way. It writes one envelope with a header block and
// an element of its own, reads it back, and does the same with a fault.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "nbH.h"

SOAP_NMAC struct Namespace namespaces[] = {
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope", NULL},
    {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding", NULL},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", NULL},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", NULL},
    {"nb", "urn:kvr-neighbour", NULL, NULL},
    {NULL, NULL, NULL, NULL}};

namespace {

// The envelope with our header block and note, written to `xml`.
int write_note(std::string &xml)
{
    struct soap s;
    soap_init(&s);  // the runtime's default table: ours, if the runtime binds to us
    std::ostringstream os;
    s.os = &os;
    s.encodingStyle = NULL;
    s.header = soap_new_SOAP_ENV__Header(&s, -1);
    s.header->nb__tag = soap_strdup(&s, "neighbour-tag");
    struct _nb__note note;
    soap_default__nb__note(&s, &note);
    note.text = soap_strdup(&s, "neighbour-text");
    note.number = 42;
    soap_begin(&s);
    soap_serializeheader(&s);
    soap_serialize__nb__note(&s, &note);
    int rc = 0;
    if (soap_begin_send(&s) || soap_envelope_begin_out(&s) || soap_putheader(&s) ||
        soap_body_begin_out(&s) || soap_put__nb__note(&s, &note, "nb:note", NULL) ||
        soap_body_end_out(&s) || soap_envelope_end_out(&s) || soap_end_send(&s))
        rc = s.error;
    xml = os.str();
    soap_destroy(&s);
    soap_end(&s);
    soap_done(&s);
    return rc;
}

// Reads the envelope back: the header's tag, the note's text and number.
int read_note(const std::string &xml, std::string &tag, std::string &text, int &number)
{
    struct soap s;
    soap_init(&s);
    std::istringstream is(xml);
    s.is = &is;
    int rc = 0;
    struct _nb__note *note = NULL;
    if (soap_begin_recv(&s) || soap_envelope_begin_in(&s) || soap_recv_header(&s) ||
        soap_body_begin_in(&s))
        rc = s.error;
    else if ((note = soap_get__nb__note(&s, NULL, "nb:note", NULL)) == NULL)
        rc = s.error ? s.error : -1;
    else if (soap_body_end_in(&s) || soap_envelope_end_in(&s) || soap_end_recv(&s))
        rc = s.error;
    if (rc == 0) {
        tag = s.header && s.header->nb__tag ? s.header->nb__tag : "(none)";
        text = note->text ? note->text : "(none)";
        number = note->number;
    }
    soap_destroy(&s);
    soap_end(&s);
    soap_done(&s);
    return rc;
}

// A receiver fault with a reason, written and read back as a client reads a reply.
int fault_round_trip(int &code, std::string &reason)
{
    struct soap w;
    soap_init(&w);
    w.version = 1;  // a SOAP 1.1 fault code, as a call sets it
    std::ostringstream os;
    w.os = &os;
    soap_receiver_fault(&w, "neighbour-fault", NULL);
    // what soap_send_fault writes, without the HTTP status line
    soap_serializeheader(&w);
    soap_serializefault(&w);
    int rc = 0;
    if (soap_begin_send(&w) || soap_envelope_begin_out(&w) || soap_putheader(&w) ||
        soap_body_begin_out(&w) || soap_putfault(&w) || soap_body_end_out(&w) ||
        soap_envelope_end_out(&w) || soap_end_send(&w))
        rc = w.error;
    std::string xml = os.str();
    soap_destroy(&w);
    soap_end(&w);
    soap_done(&w);

    struct soap r;
    soap_init(&r);
    std::istringstream is(xml);
    r.is = &is;
    if (soap_begin_recv(&r) == 0 && soap_envelope_begin_in(&r) == 0 && soap_recv_header(&r) == 0 &&
        soap_body_begin_in(&r) == 0)
        code = soap_recv_fault(&r, 1);
    else
        code = r.error;
    const char **s = soap_faultstring(&r);
    reason = s && *s ? *s : "(none)";
    soap_destroy(&r);
    soap_end(&r);
    soap_done(&r);
    return rc;
}

}  // namespace

// Writes a line describing what came back into out; 0 when everything came back.
extern "C" __attribute__((visibility("default"))) int kvr_neighbour_round_trip(char *out, size_t cap)
{
    std::string xml, tag, text, reason;
    int number = 0, fault = 0, frc = 0;
    int wrc = write_note(xml);
    const bool declared = xml.find("xmlns:nb=\"urn:kvr-neighbour\"") != std::string::npos;
    int rrc = wrc == 0 ? read_note(xml, tag, text, number) : -1;
    frc = fault_round_trip(fault, reason);
    snprintf(out, cap, "write=%d xmlns_nb=%d read=%d tag=%s text=%s number=%d fault_write=%d fault=%d reason=%s", wrc,
             declared ? 1 : 0, rrc, tag.c_str(), text.c_str(), number, frc, fault, reason.c_str());
    return wrc == 0 && declared && rrc == 0 && tag == "neighbour-tag" && text == "neighbour-text" &&
                   number == 42 && frc == 0 && fault != 0 && reason == "neighbour-fault"
               ? 0
               : 1;
}
