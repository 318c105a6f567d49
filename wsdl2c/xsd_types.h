// XML-schema value types shared by every service.

// xsd:boolean as the runtime's two-valued enumeration (false 0, true 1).
enum xsd__boolean { false_, true_ };

// xsd:base64Binary; bytes travel inline unless id or type is set, which
// makes the message MTOM and sends the bytes as an attachment.
struct xsd__base64Binary {
    unsigned char *__ptr;
    int __size;
    char *id;
    char *type;
    char *options;
};
