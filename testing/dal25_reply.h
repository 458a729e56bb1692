// A management-server reply shaped like the property collector's answer to a property read:
// `objects` objects, each with its reference and a few typed property values (texts, numbers,
// an enumeration, a reference, an array of references, a time). Tests and benchmarks of the XML
// codec read it; it is namespace-well-formed and its attribute values hold no tab, CR or LF.
#pragma once

#include <string>

namespace peldor::testing {

inline std::string PropertyCollectorReply(int objects) {
  std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<soapenv:Envelope xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\" "
      "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
      "<soapenv:Body>\n<RetrievePropertiesExResponse xmlns=\"urn:dal25\"><returnval>";
  for (int i = 0; i < objects; ++i) {
    std::string n = std::to_string(i);
    std::string host = std::to_string(i % 64);
    doc += "<objects><obj type=\"VirtualMachine\">vm-" + n + "</obj>";
    doc += "<propSet><name>name</name><val xsi:type=\"xsd:string\">web &amp; db " + n +
           "</val></propSet>";
    doc +=
        "<propSet><name>runtime.powerState</name>"
        "<val xsi:type=\"VirtualMachinePowerState\">poweredOn</val></propSet>";
    doc += "<propSet><name>summary.quickStats.overallCpuUsage</name><val xsi:type=\"xsd:int\">" +
           std::to_string(i * 7 % 5000) + "</val></propSet>";
    doc += "<propSet><name>summary.storage.committed</name><val xsi:type=\"xsd:long\">" +
           std::to_string(1073741824LL * (i % 300)) + "</val></propSet>";
    doc +=
        "<propSet><name>runtime.host</name><val type=\"HostSystem\" "
        "xsi:type=\"ManagedObjectReference\">host-" +
        host + "</val></propSet>";
    doc +=
        "<propSet><name>datastore</name><val xsi:type=\"ArrayOfManagedObjectReference\">"
        "<ManagedObjectReference type=\"Datastore\" "
        "xsi:type=\"ManagedObjectReference\">datastore-1</ManagedObjectReference>"
        "<ManagedObjectReference type=\"Datastore\" "
        "xsi:type=\"ManagedObjectReference\">datastore-" +
        host + "</ManagedObjectReference></val></propSet>";
    doc +=
        "<propSet><name>runtime.bootTime</name><val xsi:type=\"xsd:dateTime\">"
        "2024-05-01T12:34:56.5Z</val></propSet>";
    doc += "</objects>\n";
  }
  doc += "</returnval></RetrievePropertiesExResponse>\n</soapenv:Body>\n</soapenv:Envelope>";
  return doc;
}

}  // namespace peldor::testing
