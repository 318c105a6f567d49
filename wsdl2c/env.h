// SOAP environment module: the header and fault serializers that the gSOAP
// runtime calls back. The service modules add their own bindings.
