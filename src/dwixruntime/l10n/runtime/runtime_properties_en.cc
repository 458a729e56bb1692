#include "dwixruntime/l10n/runtime/runtime_properties_en.h"

namespace peldor::dwixruntime::l10n::runtime {

// One entry per line as id=text; loading trims blanks around the id and the text and splits at
// the first "=", so the blanks and further "=" signs some entries carry are harmless.
const std::string_view RuntimeProperties_EN = R"props(dwix.bindings.typeconverter.unexpected.runtime.value=Expected a value of type '{expectedType}', but received a value of type '{actualType}'
dwix.bindings.typeconverter.invalid.type=Unexpected binding type '{bindingType}'
dwix.bindings.typeconverter.nil.type=Binding type cannot be nil
dwix.bindings.typeconverter.uri.invalid=Error parsing URI value '{uriValue}': '{errorMessage}'
dwix.bindings.typeconverter.struct.field.invalid=Invalid field '{fieldName}' in structure '{structName}'
dwix.bindings.typeconverter.struct.field.missing=Field '{fieldName}' missing from structure '{structName}'
dwix.bindings.typeconverter.list.entry.invalid=The value at index '{index}' of the list is invalid
dwix.bindings.typeconverter.dict.key.invalid=Invalid value for key
dwix.bindings.typeconverter.dict.value.invalid=Invalid value for key '{key}'
dwix.bindings.typeconverter.datetime.invalid=Error parsing datetime object '{dateTime}' to '{dwixFormat}' format: '{errorMessage}'
dwix.bindings.typeconverter.value.nil=Value of element cannot be nil
dwix.bindings.typeconverter.set.invalid=Invalid element in set
dwix.bindings.typeconverter.dict.missing.key=Key %s missing from dict
dwix.bindings.input.param.invalid=Invalid input parameter '{paramName}'
dwix.bindings.stub.rest_metadata.unavailable=REST metadata of the operation is not available
dwix.bindings.stub.rest_metadata.type.mismatch=REST metadata of the operation has an unexpected type

dwix.connection = Unable to connect to host {host}

dwix.data.opaque.definition.null.value=Expected non-nil value got nil value
dwix.data.validate.mismatch=Type mismatch - expected an object of type '{expectedType}', but got '{actualType}'
dwix.data.list.invalid.entry=The value '{value}' at index '{index}' in the list is invalid
dwix.data.structref.not.resolved=Structure reference of type '{referenceType}' is not resolved
dwix.data.structref.structure.not.defined=Cannot resolve structure reference, because structure '{referenceType}' is not defined
dwix.data.structure.field.missing=Field '{fieldName}' missing from structure '{structName}'
dwix.data.structure.field.invalid=Invalid field '{fieldName}' in structure '{structName}'
dwix.data.structure.name.mismatch=Name mismatch for structure. Expected '{expectedName}', but got '{actualName}'
dwix.data.structure.dynamic.invalid=Expected valid fields of structure '{structName}'
dwix.data.serializers.rest.datavalue.error=Error serializing DataValue of type '{type}'
dwix.data.serializers.unsupported.json.type=Could not determine appropriate DataValue for json type '{jsonType}'
dwix.data.invalid.json.number = json.Number neither Int64 nor Float64
dwix.data.serializers.json.marshall.error=Error converting the object to byte stream: '{errorMessage}'
dwix.data.structure.union.extra=Field '{fieldName}' is not allowed in union structure '{structName}' for the value of its tag
dwix.data.structure.union.missing=Field '{fieldName}' is required in union structure '{structName}' for the value of its tag
dwix.data.structure.isoneof.value.invalid=Value '{value}' of field '{fieldName}' is not one of the allowed values
dwix.data.serializers.rest.unhandled.datavalue.formurl=Data value '{datavalue}' cannot be written as a form-urlencoded body
dwix.data.serializers.rest.formurl.field.error=Error writing form field '{field}': {msg}
dwix.data.serializers.rest.metadata.value.nil=REST metadata value is nil
dwix.data.serializers.rest.nested.invalid.args=Nested parameter '{param}' has invalid arguments
dwix.data.serializers.rest.unsupported_data_value=Data value of type '{type}' is not supported in REST messages

dwix.introspection.service.not_found=Service '{serviceName}' not found
dwix.introspection.operation.not_found=Operation '{operationName}' is not found in service '{serviceName}'
dwix.introspection.operation.service.not_found=Service '{serviceName}' has no operations

dwix.metadata.parser.failure=metamodel or privilege Parser failed to ingest the given json files : {msg}

dwix.method.input.invalid.interface=Invalid interface '{serviceId}'
dwix.method.input.invalid.method=Invalid method '{methodId}'
dwix.method.input.invalid=Invalid input to method '{methodId}'
dwix.method.input.invalid.definition=Invalid input definition to method '{methodId}'
dwix.method.status.errors.invalid=Invalid error '{errorName}' reported from method '{methodName}'

dwix.protocol.server.rest.http_not_found=Not found. 
dwix.protocol.server.rest.param.invalid_value=Parsing failed because of '{errMsg}'
dwix.protocol.server.rest.param.invalid_type=Invalid value for request parameter '{paramName}'. Expected a value of type '{expectedType}', but parsing failed because of '{errMsg}'
dwix.protocol.server.rest.unsupported_property=Unsupported property with name: {arg}.
dwix.protocol.server.rest.unsupported_media_type=Unsupported media type.
dwix.protocol.server.rest.invalid_json_content=Invalid json content found: {errMsg}.
dwix.protocol.server.rest.param.name_type_map_not_found='{paramName}' is not found in parameter name to type map
dwix.protocol.server.rest.param.unsupport_type=Request parameter data type '{dataType}' not supported
dwix.protocol.server.rest.param.body_parse_error=Error when parsing request body, '{errMsg}'
dwix.protocol.server.rest.param.bodyfield_parse_invalid=Body Field data is not of type Map
dwix.protocol.server.rest.param.body.unexpected=Invalid request body value. Expected data type '{required}' but got '{type}'
dwix.protocol.server.rest.param.invalid_argument=Request process params failure: {msg}
dwix.protocol.server.rest.response.unsupport_type=Response data type '{dataType}' not supported for field '{fieldName}'
dwix.protocol.server.rest.response.not_structure=Response result is not a structure type
dwix.protocol.server.rest.response.not_error=Response result is not an error type
dwix.protocol.server.rest.response.invalid=Response result is nil
dwix.protocol.server.rest.response.error_not_structure=Response error is not a structure type
dwix.protocol.server.rest.response.body_parse_error=Error when parsing response body
dwix.protocol.server.rest.error.not_supported=Http status '{errorName}' not supported
dwix.protocol.client.request.error=Error completing client request '{errMsg}'
dwix.protocol.client.response.error=Error handling server response: {errMsg}
dwix.protocol.client.response.error.invalidChunk=Invalid chunk received
dwix.protocol.client.response.error.invalidResponse=Invalid response received
dwix.protocol.client.response.error.missingContentType=Missing Content-Type header in response. dWIX does not how to interpret returned response.
dwix.protocol.client.response.error.unknownContentType=Unknown content type:
dwix.protocol.server.error=Server error: {err}
dwix.protocol.server.rest.param.bodyfield.unexpected_field=Unexpected field in request body: {msg}
dwix.protocol.server.rest.param.bodyfield.missing_field=Missing field in request body: {msg}
dwix.protocol.server.rest.param.body.unsupport_type=Request body data type '{dataType}' not supported
dwix.protocol.server.rest.response.result_failed=Response result reports a failure
dwix.protocol.server.rest.response.unsupport_http_status=Http status '{httpStatus}' not supported in response
dwix.protocol.client.request.not_structure=Client request input is not a structure
dwix.protocol.client.middleware.retry.unexpected=Unexpected state in client retry middleware

dwix.security.authorization.invalid=Unable to authorize user
dwix.security.authorization.internal_server_error=Internal server error occured on authorization: {err}
dwix.security.rest.context.error=Security context creation failed, Failure: {err}
dwix.security.authentication.certificate.invalid=Unable to verify server certificate ({errMsg})
dwix.security.authentication.scheme.invalid=Authentication scheme '{scheme}' is invalid
dwix.security.authentication.invalid= Unable to authenticate user
dwix.security.authentication.failed.missing_security_context=Missing Security Context
dwix.security.authentication.failed.identity_convert_error=An error occurred when trying to convert security's context authentication identity information
dwix.security.authentication.scheme=Expected one of the following schemes {allowedSchemes}, but got {providedScheme}
dwix.security.authorization.exception=Exception in invoking authorization handler {msg}
dwix.security.sso.digest.invalid=Invalid digest.
dwix.security.sso.hash.invalid=Invalid hash algorithm.
dwix.security.sso.pubkey.invalid=Invalid public key.
dwix.security.sso.samltoken.invalid=Invalid saml token.
dwix.security.sso.bearertoken.invalid=Invalid bearer token provided.
dwix.security.sso.signature.invalid=Invalid signature.
dwix.security.sso.signature.algorithm.invalid=Invalid signature algorithm.
dwix.security.authentication.exception=Exception in invoking authentication handler
dwix.security.authentication.metadata.invalid=Authentication metadata is invalid
dwix.security.authorization.invalid_with_error=Unable to authorize user: {err}
dwix.security.sso.pvtkey.invalid=Invalid private key.

dwix.server.timedout = Request Timed out: {errMsg}
dwix.server.unavailable=Service not available: {errMsg}

# Kept for other bindings of the framework; the service raises only the base64 entry below.
dwix.bindings.skeleton.task.invalidstate=Task is in invalid state %s
dwix.bindings.stub.jsonrpc.unsupported=JSON-RPC protocol is not supported by this stub
dwix.bindings.typeconverter.datetime.deserialize.day.invalid=Invalid day in datetime %s
dwix.bindings.typeconverter.datetime.deserialize.hour.invalid=Invalid hour in datetime %s
dwix.bindings.typeconverter.datetime.deserialize.invalid.format=Invalid datetime format %s, expected YYYY-MM-DDThh:mm:ss.sssZ
dwix.bindings.typeconverter.blob.base64.decode.error=Error in base64 decoding '{errMsg}'
dwix.bindings.typeconverter.datetime.deserialize.invalid.time=Invalid time in datetime %s
dwix.bindings.typeconverter.datetime.deserialize.minute.invalid=Invalid minute in datetime %s
dwix.bindings.typeconverter.datetime.deserialize.month.invalid=Invalid month in datetime %s
dwix.bindings.typeconverter.datetime.deserialize.second.invalid=Invalid second in datetime %s
dwix.bindings.typeconverter.datetime.serialize.invalid.tz=Datetime %s is not in UTC
dwix.bindings.typeconverter.enum.invalid.enum.type=Invalid enumeration type %s
dwix.bindings.typeconverter.invalid=Invalid value %s
dwix.bindings.typeconverter.map.duplicate.key=Duplicate key %s in map
dwix.bindings.typeconverter.set.duplicate.element=Duplicate element %s in set
dwix.bindings.typeconverter.dict.missing.key=Key %s missing from dict
dwix.bindings.typeconverter.unexpected.enum.type=Expected enumeration type %s but got %s
dwix.bindings.typeconverter.unexpected.error.type=Expected error type %s but got %s
dwix.bindings.typeconverter.unexpected.struct.class=Expected structure class %s but got %s
dwix.bindings.typeconverter.unexpected.struct.type=Expected structure type %s but got %s
dwix.bindings.typeconverter.voiddef.expect.null=Void definition expects a null value but got %s

dwix.data.definition.list.mismatch=List definition mismatch: expected=%s, actual=%s
dwix.data.definition.mismatch=Definition mismatch: expected=%s, actual=%s
dwix.data.dynamicstruct.validate.mismatch=Dynamic structure cannot hold a value of type %s
dwix.data.invalid.double.inf=Double value %s is infinite
dwix.data.invalid=Invalid data value %s
dwix.data.list.add=Cannot add %s to list
dwix.data.optional.construct=Cannot construct optional value of %s
dwix.data.optional.getvalue.mismatch=Optional value holds %s, not %s
dwix.data.optional.getvalue.unset=Optional value is not set
dwix.data.optional.mismatch=Optional value mismatch: %s
dwix.data.optional.validate=Optional value is invalid: %s
dwix.data.serializers.python.unsupported.python.type=Unsupported native type %s
dwix.data.serializers.invalid.type=Invalid type %s for serializer
dwix.data.serializers.security_context.unsupported=Security context %s is not supported
dwix.data.serializers.rest.nilSecurityContext=Security context is nil
dwix.data.serializers.rest.invalidPropertyType=Security context property '{propKey}' has unsupported type '{propType}'
dwix.data.serializers.rest.marshall.error=Error marshalling REST message: %s
dwix.data.serializers.rest.deserialize.not_a_json=Content type '{contentType}' is not JSON
dwix.data.structref.already.resolved=Structure reference %s is already resolved
dwix.data.structref.resolve.type.mismatch=Structure reference %s cannot resolve to %s
dwix.data.structure.field.extra=Unexpected field %s in structure %s
dwix.data.structure.field.unexpected=Field %s is not expected in structure %s
dwix.data.structure.getfield.mismatch=Field %s holds a value of another type
dwix.data.structure.getfield.unknown=Unknown field %s
dwix.data.structure.setfield.invalid=Invalid value for field %s
dwix.data.structure.setfield.null=Null value for field %s

dwix.decimal.canonicalization=Cannot canonicalize decimal %s

dwix.introspection.invalid.type=Invalid introspection type %s

dwix.json.read.field.extra=Extra field %s in JSON object
dwix.json.read.field.missing=Missing field %s in JSON object
dwix.json.read.notimplemented=Reading %s from JSON is not implemented
dwix.json.write.notimplemented=Writing %s to JSON is not implemented

dwix.method.invoke.exception=Exception while invoking method %s: %s
dwix.method.notimplemented=Method %s is not implemented
dwix.method.output.invalid.definition=Invalid output definition of method %s
dwix.method.output.invalid.null=Method %s returned a null output
dwix.method.output.invalid=Invalid output of method %s

dwix.provider.interface.duplicate=Interface %s is already registered
dwix.provider.interposer.already.added=Interposer %s is already added
dwix.provider.interposer.already.removed=Interposer %s is already removed

dwix.signature.canonicalization=Cannot canonicalize the signed request: %s

dwix.task.invalid.error=Task reported an invalid error %s
dwix.task.invalid.result=Task reported an invalid result key=%s
)props";

}  // namespace peldor::dwixruntime::l10n::runtime
