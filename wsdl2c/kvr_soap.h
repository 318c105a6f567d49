// The SOAP bindings of the twelve services, in one soapcpp2 run:
//   soapcpp2 -C -L -x -w -d <build dir> -I<gsoap import dir> kvr_soap.h
// gives one set of C-style client stubs (soap_call___<service>__<operation>)
// and serializers. The generated .nsmap is never used: several prefixes share
// one URI, so every service has its own namespace table (namespaces.cpp).
//
// Namespace URIs (the server's WSDL must use the same values):
//   type areas            http://<area>.zrm.dorvak.example/xsd
//                         e.g. http://utils.services.domain.zrm.dorvak.example/xsd
//   gateway operations    http://www.dorvak.example/tevka/services/gateway
//   gateway bindings      http://www.dorvak.example/tevka/services/gateway/<service>Soap11Binding
//                         and .../<service>Soap12Binding (<service> "ConfigurationManager" for
//                         GKFConfigurationManager)
//   gateway2 operations   https://gateway.zrm.dorvak.example/gateway2/services
//   gateway2 bindings     https://gateway.zrm.dorvak.example/gateway2/services/<service>Soap11Binding
//                         and .../<service>Soap12Binding
//   content creation's outside library
//                         http://listener.outside-library.example/xsd
//                         http://model.binding.outside-library.example/xsd
// Built-in endpoints: http://localhost:<port><path>, ports 8080 to 8083 per service.

#import "env.h"
#import "xsd_types.h"
#import "ConfigurationManager.h"
#import "ManufacturersManager.h"
#import "PartsManager.h"
#import "GraphicsPackagesManager.h"
#import "ExtendedPartsManager.h"
#import "ContentCreationManager.h"
#import "ManufacturerAliasesManager.h"
#import "DorvakApplicationsServices.h"
#import "DorvakApplicationsManufacturerServices.h"
#import "DorvakApplicationsPartServices.h"
#import "DorvakApplicationsPackageServices.h"
#import "DorvakApplicationsPart2Services.h"
