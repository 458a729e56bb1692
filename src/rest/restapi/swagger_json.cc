/*
 * Holds the Swagger 2.0 description of the REST API as one constant JSON text; no code here
 * computes anything. The operations under "paths" point by reference to shared definitions,
 * parameters and responses further down, so renaming one of those means changing each reference to
 * it. The security schemes listed at the top level are alternatives, of which one is enough. Three
 * operations override that list: /health asks for none, /login takes only the SAML token and
 * /logout only the session id.
 */
#include "rest/restapi/embedded_spec.h"

namespace peldor::rest::restapi {

// The raw string ends only at a closing parenthesis followed by json and a quote, so quotes inside
// need no escapes, but that sequence must not occur in the text. JSON has no comments, so notes
// have to stay outside it. The view points into a literal that lives as long as the program. A
// const at namespace scope is private to its source file unless declared extern earlier, so the
// header has to be included first. Paths are relative to basePath: "/health" is reached as
// "/stats/health".
const std::string_view SwaggerJSON = R"json({
  "consumes": [
    "application/json"
  ],
  "produces": [
    "application/json"
  ],
  "schemes": [
    "http"
  ],
  "swagger": "2.0",
  "info": {
    "description": "The REST API of the Peldor statistics service: acquisition specs, counters, providers, resource addresses, stored data, configuration and health.",
    "title": "Peldor API",
    "version": "0.33.0"
  },
  "host": "localhost",
  "basePath": "/stats",
  "paths": {
    "/acq-specs": {
      "get": {
        "tags": [
          "acqSpecs"
        ],
        "summary": "List the acquisition specs",
        "operationId": "getAcqSpecs",
        "parameters": [
          {
            "$ref": "#/parameters/cidQuery"
          },
          {
            "$ref": "#/parameters/metric"
          },
          {
            "$ref": "#/parameters/typeDotTypeParam"
          },
          {
            "$ref": "#/parameters/typesParam"
          }
        ],
        "responses": {
          "200": {
            "description": "The acquisition specs.",
            "schema": {
              "type": "array",
              "items": {
                "$ref": "#/definitions/AcqSpec"
              }
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "409": {
            "description": "The filter cannot be applied.",
            "schema": {
              "$ref": "#/definitions/Error"
            }
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      },
      "post": {
        "tags": [
          "acqSpecs"
        ],
        "summary": "Create an acquisition spec",
        "operationId": "createAcqSpec",
        "parameters": [
          {
            "name": "acqSpec",
            "in": "body",
            "description": "The acquisition spec to create.",
            "schema": {
              "$ref": "#/definitions/AcqSpec"
            }
          }
        ],
        "responses": {
          "201": {
            "description": "The acquisition spec was created.",
            "schema": {
              "$ref": "#/definitions/NewID"
            }
          },
          "400": {
            "$ref": "#/responses/InvalidInputResponse"
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "409": {
            "description": "An equal acquisition spec exists already.",
            "schema": {
              "$ref": "#/definitions/Error"
            }
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/acq-specs/{id}": {
      "get": {
        "tags": [
          "acqSpecs"
        ],
        "summary": "Read an acquisition spec",
        "operationId": "getSingleAcqSpec",
        "parameters": [
          {
            "$ref": "#/parameters/pathID"
          }
        ],
        "responses": {
          "200": {
            "description": "The acquisition spec.",
            "schema": {
              "$ref": "#/definitions/AcqSpec"
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "404": {
            "$ref": "#/responses/AcqSpecDoesNotExistResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      },
      "delete": {
        "tags": [
          "acqSpecs"
        ],
        "summary": "Delete an acquisition spec",
        "operationId": "deleteAcqSpec",
        "parameters": [
          {
            "$ref": "#/parameters/pathID"
          }
        ],
        "responses": {
          "204": {
            "description": "The acquisition spec was deleted."
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "404": {
            "$ref": "#/responses/AcqSpecDoesNotExistResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      },
      "patch": {
        "tags": [
          "acqSpecs"
        ],
        "summary": "Change an acquisition spec",
        "operationId": "patchAcqSpec",
        "parameters": [
          {
            "name": "acqSpec",
            "in": "body",
            "description": "The new content of the acquisition spec.",
            "schema": {
              "$ref": "#/definitions/AcqSpec"
            }
          },
          {
            "$ref": "#/parameters/pathID"
          }
        ],
        "responses": {
          "204": {
            "description": "The acquisition spec was changed."
          },
          "400": {
            "$ref": "#/responses/InvalidInputResponse"
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "404": {
            "$ref": "#/responses/AcqSpecDoesNotExistResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/config/dbs": {
      "get": {
        "tags": [
          "configStatus"
        ],
        "summary": "Report the configuration of the databases",
        "operationId": "getDbsConfig",
        "responses": {
          "200": {
            "description": "The configuration of each database.",
            "schema": {
              "type": "array",
              "items": {
                "$ref": "#/definitions/DbsConfig"
              }
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/config/log-level": {
      "get": {
        "tags": [
          "configStatus"
        ],
        "summary": "Read the log level",
        "operationId": "getLoggerLevel",
        "responses": {
          "200": {
            "description": "The log level.",
            "schema": {
              "$ref": "#/definitions/LoggerLevel"
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      },
      "post": {
        "tags": [
          "configStatus"
        ],
        "summary": "Set the log level",
        "operationId": "setLoggerLevel",
        "parameters": [
          {
            "name": "level",
            "in": "query",
            "description": "The new log level.",
            "required": true,
            "type": "string"
          }
        ],
        "responses": {
          "201": {
            "description": "The log level was set."
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "409": {
            "description": "The level is not one the service knows.",
            "schema": {
              "$ref": "#/definitions/Error"
            }
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/config/tsdb-size": {
      "get": {
        "tags": [
          "configStatus"
        ],
        "summary": "Read the size of the time-series store",
        "operationId": "getTsdbSize",
        "responses": {
          "200": {
            "description": "The size of the time-series store.",
            "schema": {
              "$ref": "#/definitions/TsdbSize"
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      },
      "patch": {
        "tags": [
          "configStatus"
        ],
        "summary": "Change the maximum size of the time-series store",
        "operationId": "patchTsdbSize",
        "parameters": [
          {
            "name": "tsdbSize",
            "in": "body",
            "description": "The new maximum size.",
            "schema": {
              "$ref": "#/definitions/TsdbSize"
            }
          }
        ],
        "responses": {
          "200": {
            "description": "The size of the time-series store.",
            "schema": {
              "$ref": "#/definitions/TsdbSize"
            }
          },
          "400": {
            "$ref": "#/responses/BadTsdbSizeResponse"
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/counters": {
      "get": {
        "tags": [
          "counters"
        ],
        "summary": "List the available counters",
        "operationId": "getCounters",
        "parameters": [
          {
            "$ref": "#/parameters/cidQuery"
          },
          {
            "$ref": "#/parameters/metric"
          },
          {
            "$ref": "#/parameters/typesParam"
          }
        ],
        "responses": {
          "200": {
            "description": "The counters.",
            "schema": {
              "type": "array",
              "items": {
                "$ref": "#/definitions/Counter"
              }
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "409": {
            "description": "The filter cannot be applied.",
            "schema": {
              "$ref": "#/definitions/Error"
            }
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/counters/{cid}": {
      "get": {
        "tags": [
          "counters"
        ],
        "summary": "Read a counter",
        "operationId": "getSingleCounter",
        "parameters": [
          {
            "$ref": "#/parameters/cidPath"
          }
        ],
        "responses": {
          "200": {
            "description": "The counter.",
            "schema": {
              "$ref": "#/definitions/Counter"
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "404": {
            "$ref": "#/responses/CounterDoesNotExistResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/counters/{cid}/default": {
      "get": {
        "tags": [
          "counters"
        ],
        "summary": "Read the default edition of a counter",
        "operationId": "getDefaultCounterMetadata",
        "parameters": [
          {
            "$ref": "#/parameters/cidPath"
          }
        ],
        "responses": {
          "200": {
            "description": "The default edition.",
            "schema": {
              "$ref": "#/definitions/CounterMetadata"
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "404": {
            "$ref": "#/responses/CounterDoesNotExistResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/counters/{cid}/metadata": {
      "get": {
        "tags": [
          "counters"
        ],
        "summary": "List the editions of a counter",
        "operationId": "getCounterMetadatas",
        "parameters": [
          {
            "$ref": "#/parameters/cidPath"
          },
          {
            "$ref": "#/parameters/counterMetadataStatus"
          }
        ],
        "responses": {
          "200": {
            "description": "The editions.",
            "schema": {
              "type": "array",
              "items": {
                "$ref": "#/definitions/CounterMetadata"
              }
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "404": {
            "$ref": "#/responses/CounterDoesNotExistResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/counters/{cid}/metadata/{mid}": {
      "get": {
        "tags": [
          "counters"
        ],
        "summary": "Read an edition of a counter",
        "operationId": "getSingleCounterMetadata",
        "parameters": [
          {
            "$ref": "#/parameters/cidPath"
          },
          {
            "$ref": "#/parameters/midPath"
          }
        ],
        "responses": {
          "200": {
            "description": "The edition.",
            "schema": {
              "$ref": "#/definitions/CounterMetadata"
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "404": {
            "$ref": "#/responses/CounterMetadataDoesNotExistResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/data/data-point": {
      "get": {
        "tags": [
          "data"
        ],
        "summary": "Read stored data points",
        "operationId": "getDataPoints",
        "parameters": [
          {
            "$ref": "#/parameters/cidQuery"
          },
          {
            "$ref": "#/parameters/end"
          },
          {
            "$ref": "#/parameters/metric"
          },
          {
            "$ref": "#/parameters/ordered"
          },
          {
            "$ref": "#/parameters/start"
          },
          {
            "$ref": "#/parameters/typeDotTypeParam"
          },
          {
            "$ref": "#/parameters/typesParam"
          }
        ],
        "responses": {
          "200": {
            "description": "The data points.",
            "schema": {
              "type": "array",
              "items": {
                "$ref": "#/definitions/DataPoint"
              }
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "409": {
            "description": "The query cannot be answered.",
            "schema": {
              "$ref": "#/definitions/Error"
            }
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/data/time-series": {
      "get": {
        "tags": [
          "data"
        ],
        "summary": "Read stored time series",
        "operationId": "getTimeSerieses",
        "parameters": [
          {
            "$ref": "#/parameters/cidQuery"
          },
          {
            "$ref": "#/parameters/end"
          },
          {
            "$ref": "#/parameters/metric"
          },
          {
            "$ref": "#/parameters/ordered"
          },
          {
            "$ref": "#/parameters/start"
          },
          {
            "$ref": "#/parameters/typeDotTypeParam"
          },
          {
            "$ref": "#/parameters/typesParam"
          }
        ],
        "responses": {
          "200": {
            "description": "The time series.",
            "schema": {
              "type": "array",
              "items": {
                "$ref": "#/definitions/TimeSeries"
              }
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "409": {
            "description": "The query cannot be answered.",
            "schema": {
              "$ref": "#/definitions/Error"
            }
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/health": {
      "get": {
        "tags": [
          "health"
        ],
        "summary": "Report the overall health of the service",
        "operationId": "getOverallHealth",
        "security": [],
        "responses": {
          "200": {
            "description": "The overall health.",
            "schema": {
              "$ref": "#/definitions/GlobalHealth"
            }
          }
        }
      }
    },
    "/introspect": {
      "get": {
        "tags": [
          "introspection"
        ],
        "summary": "List the service's telemetry",
        "operationId": "getIntrospect",
        "parameters": [
          {
            "$ref": "#/parameters/telemetryNamePrefix"
          }
        ],
        "responses": {
          "200": {
            "description": "The telemetry.",
            "schema": {
              "$ref": "#/definitions/FullTelemetry"
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/introspect/counter/{name}": {
      "get": {
        "tags": [
          "introspection"
        ],
        "summary": "Read a telemetry counter",
        "operationId": "getTelemetryCounter",
        "parameters": [
          {
            "$ref": "#/parameters/telemetryName"
          }
        ],
        "responses": {
          "200": {
            "description": "The telemetry counter.",
            "schema": {
              "$ref": "#/definitions/TelemetryCounter"
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "404": {
            "$ref": "#/responses/TelemetryObjectDoesNotExistResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/introspect/gauge/{name}": {
      "get": {
        "tags": [
          "introspection"
        ],
        "summary": "Read a telemetry gauge",
        "operationId": "getTelemetryGauge",
        "parameters": [
          {
            "$ref": "#/parameters/telemetryName"
          }
        ],
        "responses": {
          "200": {
            "description": "The telemetry gauge.",
            "schema": {
              "$ref": "#/definitions/TelemetryGauge"
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "404": {
            "$ref": "#/responses/TelemetryObjectDoesNotExistResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/introspect/histogram/{name}": {
      "get": {
        "tags": [
          "introspection"
        ],
        "summary": "Read a telemetry histogram",
        "operationId": "getTelemetryHistogram",
        "parameters": [
          {
            "$ref": "#/parameters/telemetryName"
          }
        ],
        "responses": {
          "200": {
            "description": "The telemetry histogram.",
            "schema": {
              "$ref": "#/definitions/TelemetryHistogram"
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "404": {
            "$ref": "#/responses/TelemetryObjectDoesNotExistResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/introspect/meter/{name}": {
      "get": {
        "tags": [
          "introspection"
        ],
        "summary": "Read a telemetry meter",
        "operationId": "getTelemetryMeter",
        "parameters": [
          {
            "$ref": "#/parameters/telemetryName"
          }
        ],
        "responses": {
          "200": {
            "description": "The telemetry meter.",
            "schema": {
              "$ref": "#/definitions/TelemetryMeter"
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "404": {
            "$ref": "#/responses/TelemetryObjectDoesNotExistResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/introspect/timer/{name}": {
      "get": {
        "tags": [
          "introspection"
        ],
        "summary": "Read a telemetry timer",
        "operationId": "getTelemetryTimer",
        "parameters": [
          {
            "$ref": "#/parameters/telemetryName"
          }
        ],
        "responses": {
          "200": {
            "description": "The telemetry timer.",
            "schema": {
              "$ref": "#/definitions/TelemetryTimer"
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "404": {
            "$ref": "#/responses/TelemetryObjectDoesNotExistResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/login": {
      "post": {
        "tags": [
          "login"
        ],
        "summary": "Open a session",
        "description": "Opens a session for the holder of a SAML token; the session id it returns authenticates later requests in the header tuvora-saltrim-api-session-id.",
        "operationId": "postLogin",
        "security": [
          {
            "SAMLToken": []
          }
        ],
        "responses": {
          "200": {
            "description": "The id of the new session.",
            "schema": {
              "$ref": "#/definitions/SessionID"
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/logout": {
      "post": {
        "tags": [
          "logout"
        ],
        "summary": "End a session",
        "operationId": "postLogout",
        "security": [
          {
            "SessionID": []
          }
        ],
        "parameters": [
          {
            "$ref": "#/parameters/sessionID"
          }
        ],
        "responses": {
          "204": {
            "description": "The session was ended."
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/metrics": {
      "get": {
        "tags": [
          "metrics"
        ],
        "summary": "List the metrics",
        "operationId": "getMetrics",
        "responses": {
          "200": {
            "description": "The metrics.",
            "schema": {
              "type": "array",
              "items": {
                "$ref": "#/definitions/MetricInfo"
              }
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/providers": {
      "get": {
        "tags": [
          "providers"
        ],
        "summary": "List the stats providers",
        "operationId": "getProviders",
        "responses": {
          "200": {
            "description": "The stats providers.",
            "schema": {
              "type": "array",
              "items": {
                "$ref": "#/definitions/Provider"
              }
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "409": {
            "description": "The providers cannot be listed.",
            "schema": {
              "$ref": "#/definitions/Error"
            }
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/retentions/default": {
      "get": {
        "tags": [
          "retentions"
        ],
        "summary": "Read the default retention plan",
        "operationId": "getDefaultRetentionPlan",
        "responses": {
          "200": {
            "description": "The default retention plan.",
            "schema": {
              "$ref": "#/definitions/RetentionPlan"
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "404": {
            "$ref": "#/responses/RetentionPlanDoesNotExistResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      },
      "patch": {
        "tags": [
          "retentions"
        ],
        "summary": "Change the default retention plan",
        "operationId": "patchDefaultRetentionPlan",
        "parameters": [
          {
            "name": "retentionPlan",
            "in": "body",
            "description": "The new default retention plan.",
            "schema": {
              "$ref": "#/definitions/RetentionPlan"
            }
          }
        ],
        "responses": {
          "200": {
            "description": "The default retention plan.",
            "schema": {
              "$ref": "#/definitions/RetentionPlan"
            }
          },
          "400": {
            "$ref": "#/responses/InvalidInputResponse"
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "404": {
            "$ref": "#/responses/RetentionPlanDoesNotExistResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/rsrc-addr-schemas": {
      "get": {
        "tags": [
          "rsrcAddrSchemas"
        ],
        "summary": "List the resource-address schemas",
        "operationId": "getRsrcAddrSchemas",
        "responses": {
          "200": {
            "description": "The resource-address schemas.",
            "schema": {
              "type": "array",
              "items": {
                "$ref": "#/definitions/RsrcAddrSchema"
              }
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/rsrc-addr-schemas/{id}": {
      "get": {
        "tags": [
          "rsrcAddrSchemas"
        ],
        "summary": "Read a resource-address schema",
        "operationId": "getSingleRsrcAddrSchema",
        "parameters": [
          {
            "$ref": "#/parameters/pathID"
          }
        ],
        "responses": {
          "200": {
            "description": "The resource-address schema.",
            "schema": {
              "$ref": "#/definitions/RsrcAddrSchema"
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "404": {
            "$ref": "#/responses/RsrcAddrSchemaDoesNotExistResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/rsrc-addrs": {
      "get": {
        "tags": [
          "rsrcAddrs"
        ],
        "summary": "List resource addresses",
        "operationId": "getRsrcAddrs",
        "parameters": [
          {
            "$ref": "#/parameters/typeDotTypeParam"
          },
          {
            "$ref": "#/parameters/typesParam"
          }
        ],
        "responses": {
          "200": {
            "description": "The resource addresses.",
            "schema": {
              "type": "array",
              "items": {
                "$ref": "#/definitions/RsrcAddr"
              }
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "409": {
            "description": "The filter cannot be applied.",
            "schema": {
              "$ref": "#/definitions/Error"
            }
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/rsrc-addrs/{id}": {
      "get": {
        "tags": [
          "rsrcAddrs"
        ],
        "summary": "Read a resource address",
        "operationId": "getSingleRsrcAddr",
        "parameters": [
          {
            "$ref": "#/parameters/pathID"
          }
        ],
        "responses": {
          "200": {
            "description": "The resource address.",
            "schema": {
              "$ref": "#/definitions/RsrcAddr"
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "404": {
            "$ref": "#/responses/RsrcAddrDoesNotExistResponse"
          },
          "409": {
            "description": "The resource address cannot be read.",
            "schema": {
              "$ref": "#/definitions/Error"
            }
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    },
    "/rsrc-types": {
      "get": {
        "tags": [
          "rsrcTypes"
        ],
        "summary": "List the addressable resource types",
        "operationId": "getRsrcTypes",
        "responses": {
          "200": {
            "description": "The resource types.",
            "schema": {
              "type": "array",
              "items": {
                "$ref": "#/definitions/RsrcTypeInfo"
              }
            }
          },
          "401": {
            "$ref": "#/responses/Standard401ErrorResponse"
          },
          "500": {
            "$ref": "#/responses/Standard500ErrorResponse"
          }
        }
      }
    }
  },
  "definitions": {
    "AcqSpec": {
      "description": "An acquisition specification.",
      "type": "object",
      "required": [
        "counters",
        "resources"
      ],
      "properties": {
        "counters": {
          "$ref": "#/definitions/CounterSpec"
        },
        "expiration": {
          "type": "integer",
          "format": "int64",
          "description": "Expiration time, seconds since the epoch (UTC)."
        },
        "id": {
          "$ref": "#/definitions/ID"
        },
        "interval": {
          "type": "integer",
          "format": "int64",
          "description": "Sampling interval in seconds."
        },
        "memo_": {
          "type": "string",
          "description": "The consumer's memo."
        },
        "resources": {
          "type": "array",
          "items": {
            "$ref": "#/definitions/RsrcId"
          }
        },
        "status": {
          "$ref": "#/definitions/AcqSpecStatus"
        }
      }
    },
    "AcqSpecStatus": {
      "description": "The status of an acquisition spec.",
      "type": "string",
      "enum": [
        "ENABLED",
        "DISABLED",
        "EXPIRED"
      ]
    },
    "CID": {
      "type": "string",
      "description": "A counter id, as the providers name it."
    },
    "CidMid": {
      "description": "A counter id with an optional counter-metadata id.",
      "type": "object",
      "required": [
        "cid"
      ],
      "properties": {
        "cid": {
          "$ref": "#/definitions/CID"
        },
        "mid": {
          "$ref": "#/definitions/MID"
        }
      }
    },
    "Counter": {
      "description": "An available counter.",
      "type": "object",
      "required": [
        "cid",
        "metric",
        "rsrc_addr_schema"
      ],
      "properties": {
        "cid": {
          "$ref": "#/definitions/CID"
        },
        "metric": {
          "$ref": "#/definitions/MetricName"
        },
        "rsrc_addr_schema": {
          "$ref": "#/definitions/ID"
        }
      }
    },
    "CounterEditionStatus": {
      "description": "The status of a counter edition.",
      "type": "string",
      "enum": [
        "DEFAULT",
        "CURRENT",
        "DEPRECATED",
        "EXPERIMENTAL",
        "REMOVED"
      ]
    },
    "CounterMetadata": {
      "description": "A counter edition.",
      "type": "object",
      "required": [
        "cid",
        "mid",
        "status",
        "type",
        "units"
      ],
      "properties": {
        "cid": {
          "$ref": "#/definitions/CID"
        },
        "mid": {
          "$ref": "#/definitions/MID"
        },
        "pid": {
          "type": "string",
          "description": "The provider's id of the edition."
        },
        "scale": {
          "$ref": "#/definitions/UnitsFactor"
        },
        "status": {
          "$ref": "#/definitions/CounterEditionStatus"
        },
        "type": {
          "$ref": "#/definitions/SampleType"
        },
        "units": {
          "$ref": "#/definitions/MetricUnits"
        },
        "user_info": {
          "$ref": "#/definitions/UserInfo"
        }
      }
    },
    "CounterSpec": {
      "description": "How an acquisition spec names its counters: one counter and edition (cid_mid) or a counter set (set_id).",
      "type": "object",
      "properties": {
        "cid_mid": {
          "$ref": "#/definitions/CidMid"
        },
        "set_id": {
          "$ref": "#/definitions/ID"
        }
      }
    },
    "DataPoint": {
      "description": "One sample; rid is the id of the resource address the sample belongs to.",
      "type": "object",
      "required": [
        "cid",
        "mid",
        "rid",
        "ts",
        "val"
      ],
      "properties": {
        "cid": {
          "$ref": "#/definitions/CID"
        },
        "mid": {
          "$ref": "#/definitions/MID"
        },
        "rid": {
          "$ref": "#/definitions/ID"
        },
        "ts": {
          "type": "integer",
          "format": "int64",
          "description": "Timestamp, seconds since the epoch."
        },
        "val": {
          "type": "number",
          "format": "double",
          "description": "The value."
        }
      }
    },
    "DbsConfig": {
      "description": "The configuration of one database.",
      "type": "object",
      "required": [
        "name",
        "port",
        "version"
      ],
      "properties": {
        "name": {
          "type": "string"
        },
        "port": {
          "type": "integer",
          "format": "int64"
        },
        "version": {
          "type": "string"
        }
      }
    },
    "Error": {
      "description": "The body of an error answer.",
      "type": "object",
      "required": [
        "code",
        "message"
      ],
      "properties": {
        "code": {
          "type": "integer",
          "format": "int64",
          "description": "The error code."
        },
        "message": {
          "type": "string",
          "description": "The error message."
        }
      }
    },
    "FullTelemetry": {
      "description": "All telemetry of the service.",
      "type": "object",
      "required": [
        "counters",
        "gauges",
        "histograms",
        "meters",
        "timers"
      ],
      "properties": {
        "counters": {
          "type": "array",
          "items": {
            "$ref": "#/definitions/TelemetryCounter"
          }
        },
        "gauges": {
          "type": "array",
          "items": {
            "$ref": "#/definitions/TelemetryGauge"
          }
        },
        "histograms": {
          "type": "array",
          "items": {
            "$ref": "#/definitions/TelemetryHistogram"
          }
        },
        "meters": {
          "type": "array",
          "items": {
            "$ref": "#/definitions/TelemetryMeter"
          }
        },
        "timers": {
          "type": "array",
          "items": {
            "$ref": "#/definitions/TelemetryTimer"
          }
        }
      }
    },
    "GlobalHealth": {
      "description": "The overall health of the service.",
      "type": "object",
      "required": [
        "ok"
      ],
      "properties": {
        "ok": {
          "type": "boolean",
          "description": "True when the service is healthy."
        }
      }
    },
    "ID": {
      "type": "string",
      "description": "An object id, chosen by the service."
    },
    "IDScheme": {
      "type": "string",
      "description": "The scheme of a resource id value."
    },
    "LocalizableMessage": {
      "description": "A localisable message.",
      "type": "object",
      "required": [
        "msg_id",
        "args",
        "default_message"
      ],
      "properties": {
        "msg_id": {
          "type": "string"
        },
        "args": {
          "type": "array",
          "items": {
            "type": "string"
          }
        },
        "default_message": {
          "type": "string"
        }
      }
    },
    "LoggerLevel": {
      "type": "string",
      "description": "The name of a log level."
    },
    "MID": {
      "type": "string",
      "description": "A counter-metadata id, in decimal, chosen by the providers."
    },
    "MaxAges": {
      "description": "Retention times of the roll-up intervals, in seconds.",
      "type": "object",
      "properties": {
        "hour1": {
          "type": "integer",
          "format": "int64",
          "description": "Retention of 1-hour roll-ups."
        },
        "minute1": {
          "type": "integer",
          "format": "int64",
          "description": "Retention of 1-minute roll-ups."
        },
        "raw": {
          "type": "integer",
          "format": "int64",
          "description": "Retention of raw data."
        },
        "week1": {
          "type": "integer",
          "format": "int64",
          "description": "Retention of 1-week roll-ups."
        }
      }
    },
    "MetricInfo": {
      "description": "A metric.",
      "type": "object",
      "required": [
        "metric"
      ],
      "properties": {
        "metric": {
          "$ref": "#/definitions/MetricName"
        }
      }
    },
    "MetricName": {
      "type": "string",
      "description": "A metric name as its provider defines it."
    },
    "MetricUnits": {
      "description": "The units of a metric.",
      "type": "string",
      "enum": [
        "PERCENT",
        "NUMBER",
        "SECOND",
        "HERTZ",
        "METER",
        "METERSPERSECOND",
        "METERSPERSECONDSQUARED",
        "BYTE",
        "BIT",
        "BYTESPERSECOND",
        "BITSPERSECOND",
        "KILOGRAM",
        "GRAM",
        "CELSIUS",
        "KELVIN",
        "JOULE",
        "WATT",
        "VOLT",
        "AMPERE",
        "VOLTAMPERE",
        "CANDELA",
        "MOLE"
      ]
    },
    "NewID": {
      "description": "The id of a newly created object.",
      "type": "object",
      "required": [
        "id"
      ],
      "properties": {
        "id": {
          "$ref": "#/definitions/ID"
        }
      }
    },
    "Provider": {
      "description": "An available stats provider.",
      "type": "object",
      "required": [
        "id_value",
        "type"
      ],
      "properties": {
        "id": {
          "$ref": "#/definitions/ID"
        },
        "id_value": {
          "type": "string",
          "description": "The id the provider's inventory gives it."
        },
        "metadata": {
          "type": "string",
          "description": "Schema-less metadata of the provider."
        },
        "scheme": {
          "$ref": "#/definitions/IDScheme"
        },
        "tracking_sn": {
          "type": "integer",
          "format": "int64",
          "description": "Tracking serial number."
        },
        "type": {
          "$ref": "#/definitions/RsrcType"
        }
      }
    },
    "QueryCapabilities": {
      "description": "How a resource id can be queried.",
      "type": "string",
      "enum": [
        "EQUAL",
        "EQUAL_ALL"
      ]
    },
    "QueryPredicate": {
      "description": "How a resource id is matched; empty: exact match.",
      "type": "string",
      "enum": [
        "EQUAL",
        "ALL"
      ]
    },
    "RetentionPlan": {
      "description": "A data retention plan.",
      "type": "object",
      "required": [
        "max_ages"
      ],
      "properties": {
        "id": {
          "$ref": "#/definitions/ID"
        },
        "max_ages": {
          "$ref": "#/definitions/MaxAges"
        },
        "memo_": {
          "type": "string",
          "description": "The consumer's memo."
        }
      }
    },
    "RsrcAddr": {
      "description": "The global address of one resource: its id and the resource ids that make it up.",
      "type": "object",
      "required": [
        "id",
        "resource"
      ],
      "properties": {
        "id": {
          "$ref": "#/definitions/ID"
        },
        "resource": {
          "type": "array",
          "items": {
            "$ref": "#/definitions/RsrcId"
          }
        }
      }
    },
    "RsrcAddrSchema": {
      "description": "A resource-address schema.",
      "type": "object",
      "required": [
        "id",
        "schema"
      ],
      "properties": {
        "id": {
          "$ref": "#/definitions/ID"
        },
        "schema": {
          "type": "array",
          "items": {
            "$ref": "#/definitions/RsrcIdDef"
          }
        }
      }
    },
    "RsrcId": {
      "description": "The identification of a resource.",
      "type": "object",
      "required": [
        "id_value"
      ],
      "properties": {
        "id_value": {
          "type": "string",
          "description": "The id value."
        },
        "key": {
          "$ref": "#/definitions/RsrcKey"
        },
        "predicate": {
          "$ref": "#/definitions/QueryPredicate"
        },
        "scheme": {
          "$ref": "#/definitions/IDScheme"
        },
        "type": {
          "$ref": "#/definitions/RsrcType"
        }
      }
    },
    "RsrcIdDef": {
      "description": "One identifier of a resource-address schema.",
      "type": "object",
      "required": [
        "key",
        "type",
        "query_options"
      ],
      "properties": {
        "key": {
          "$ref": "#/definitions/RsrcKey"
        },
        "type": {
          "$ref": "#/definitions/RsrcType"
        },
        "query_options": {
          "$ref": "#/definitions/QueryCapabilities"
        }
      }
    },
    "RsrcKey": {
      "type": "string",
      "description": "The name of a resource key."
    },
    "RsrcType": {
      "type": "string",
      "description": "A resource type name."
    },
    "RsrcTypeInfo": {
      "description": "An addressable resource type.",
      "type": "object",
      "required": [
        "type"
      ],
      "properties": {
        "type": {
          "$ref": "#/definitions/RsrcType"
        }
      }
    },
    "SampleType": {
      "description": "The kind of a sample.",
      "type": "string",
      "enum": [
        "RAW",
        "ABSOLUTE",
        "FRACTION",
        "RATE",
        "DELTA",
        "LOGN"
      ]
    },
    "SessionID": {
      "description": "A session id, for the SessionID security scheme.",
      "type": "object",
      "required": [
        "sessionID"
      ],
      "properties": {
        "sessionID": {
          "type": "string"
        }
      }
    },
    "TelemetryCounter": {
      "description": "A telemetry counter.",
      "type": "object",
      "required": [
        "name",
        "count"
      ],
      "properties": {
        "name": {
          "type": "string"
        },
        "count": {
          "type": "integer",
          "format": "int64"
        }
      }
    },
    "TelemetryGauge": {
      "description": "A telemetry gauge.",
      "type": "object",
      "required": [
        "name",
        "value"
      ],
      "properties": {
        "name": {
          "type": "string"
        },
        "value": {
          "type": "number",
          "format": "double"
        }
      }
    },
    "TelemetryHistogram": {
      "description": "A telemetry histogram.",
      "type": "object",
      "required": [
        "name",
        "count",
        "min",
        "max",
        "mean",
        "stddev",
        "median",
        "p75",
        "p95",
        "p99",
        "p999"
      ],
      "properties": {
        "name": {
          "type": "string"
        },
        "count": {
          "type": "integer",
          "format": "int64"
        },
        "min": {
          "type": "integer",
          "format": "int64"
        },
        "max": {
          "type": "integer",
          "format": "int64"
        },
        "mean": {
          "type": "number",
          "format": "double"
        },
        "stddev": {
          "type": "number",
          "format": "double"
        },
        "median": {
          "type": "number",
          "format": "double"
        },
        "p75": {
          "type": "number",
          "format": "double"
        },
        "p95": {
          "type": "number",
          "format": "double"
        },
        "p99": {
          "type": "number",
          "format": "double"
        },
        "p999": {
          "type": "number",
          "format": "double"
        }
      }
    },
    "TelemetryMeter": {
      "description": "A telemetry meter.",
      "type": "object",
      "required": [
        "name",
        "count",
        "min1Rate",
        "min5Rate",
        "min15Rate",
        "meanRate"
      ],
      "properties": {
        "name": {
          "type": "string"
        },
        "count": {
          "type": "integer",
          "format": "int64"
        },
        "min1Rate": {
          "type": "number",
          "format": "double"
        },
        "min5Rate": {
          "type": "number",
          "format": "double"
        },
        "min15Rate": {
          "type": "number",
          "format": "double"
        },
        "meanRate": {
          "type": "number",
          "format": "double"
        }
      }
    },
    "TelemetryTimer": {
      "description": "A telemetry timer; durations in nanoseconds.",
      "type": "object",
      "required": [
        "name",
        "count",
        "min",
        "max",
        "mean",
        "stddev",
        "median",
        "p75",
        "p95",
        "p99",
        "p999",
        "min1Rate",
        "min5Rate",
        "min15Rate",
        "meanRate"
      ],
      "properties": {
        "name": {
          "type": "string"
        },
        "count": {
          "type": "integer",
          "format": "int64"
        },
        "min": {
          "type": "number",
          "format": "double"
        },
        "max": {
          "type": "number",
          "format": "double"
        },
        "mean": {
          "type": "number",
          "format": "double"
        },
        "stddev": {
          "type": "number",
          "format": "double"
        },
        "median": {
          "type": "number",
          "format": "double"
        },
        "p75": {
          "type": "number",
          "format": "double"
        },
        "p95": {
          "type": "number",
          "format": "double"
        },
        "p99": {
          "type": "number",
          "format": "double"
        },
        "p999": {
          "type": "number",
          "format": "double"
        },
        "min1Rate": {
          "type": "number",
          "format": "double"
        },
        "min5Rate": {
          "type": "number",
          "format": "double"
        },
        "min15Rate": {
          "type": "number",
          "format": "double"
        },
        "meanRate": {
          "type": "number",
          "format": "double"
        }
      }
    },
    "TimeSeries": {
      "description": "A time series of one counter edition and resource address.",
      "type": "object",
      "required": [
        "cid",
        "mid",
        "rid",
        "tss",
        "vals"
      ],
      "properties": {
        "cid": {
          "$ref": "#/definitions/CID"
        },
        "mid": {
          "$ref": "#/definitions/MID"
        },
        "rid": {
          "$ref": "#/definitions/ID"
        },
        "tss": {
          "type": "array",
          "items": {
            "type": "integer",
            "format": "int64"
          }
        },
        "vals": {
          "type": "array",
          "items": {
            "type": "number",
            "format": "double"
          }
        }
      }
    },
    "TsdbSize": {
      "description": "The size of the time-series store.",
      "type": "object",
      "required": [
        "maximum"
      ],
      "properties": {
        "actual": {
          "description": "The actual size.",
          "type": "integer",
          "format": "int64",
          "readOnly": true
        },
        "maximum": {
          "type": "integer",
          "format": "int64",
          "description": "The maximum size."
        }
      }
    },
    "UnitsFactor": {
      "description": "The factor of a metric's units.",
      "type": "string",
      "enum": [
        "YOTTA",
        "ZETTA",
        "EXA",
        "PETA",
        "TERA",
        "GIGA",
        "MEGA",
        "KILO",
        "HECTO",
        "DECA",
        "ONE",
        "DECI",
        "CENTI",
        "MILLI",
        "MICRO",
        "NANO",
        "PIKO",
        "FEMTO",
        "ATTO",
        "ZEPTO",
        "YOCTO",
        "YOBI",
        "ZEBI",
        "EXBI",
        "PEBI",
        "TEBI",
        "GIBI",
        "MEBI",
        "KIBI"
      ]
    },
    "UserInfo": {
      "description": "A human-readable label and description.",
      "type": "object",
      "required": [
        "label",
        "description"
      ],
      "properties": {
        "label": {
          "$ref": "#/definitions/LocalizableMessage"
        },
        "description": {
          "$ref": "#/definitions/LocalizableMessage"
        }
      }
    }
  },
  "parameters": {
    "cidPath": {
      "name": "cid",
      "in": "path",
      "description": "The id of the counter.",
      "required": true,
      "type": "string"
    },
    "cidQuery": {
      "name": "cid",
      "in": "query",
      "description": "Only what concerns this counter id.",
      "type": "string"
    },
    "counterMetadataStatus": {
      "name": "status",
      "in": "query",
      "description": "Only editions in this status.",
      "type": "string"
    },
    "end": {
      "name": "end",
      "in": "query",
      "description": "The end of the time range, seconds since the epoch.",
      "type": "string"
    },
    "metric": {
      "name": "metric",
      "in": "query",
      "description": "Only what concerns this metric.",
      "type": "string"
    },
    "midPath": {
      "name": "mid",
      "in": "path",
      "description": "The id of the counter edition.",
      "required": true,
      "type": "string"
    },
    "ordered": {
      "name": "ordered",
      "in": "query",
      "description": "Whether the answer is ordered by time.",
      "type": "string"
    },
    "pathID": {
      "name": "id",
      "in": "path",
      "description": "The id of the object.",
      "required": true,
      "type": "string"
    },
    "sessionID": {
      "name": "sessionID",
      "in": "body",
      "description": "The session to end.",
      "schema": {
        "type": "object",
        "required": [
          "sessionID"
        ],
        "properties": {
          "sessionID": {
            "type": "string"
          }
        }
      }
    },
    "start": {
      "name": "start",
      "in": "query",
      "description": "The start of the time range, seconds since the epoch.",
      "type": "string"
    },
    "telemetryName": {
      "name": "name",
      "in": "path",
      "description": "The name of the telemetry object.",
      "required": true,
      "type": "string"
    },
    "telemetryNamePrefix": {
      "name": "prefix",
      "in": "query",
      "description": "Only telemetry whose name starts with this prefix.",
      "type": "string"
    },
    "typeDotTypeParam": {
      "name": "type.XYZ",
      "in": "query",
      "description": "Only resources of type XYZ with this id value; XYZ stands for any resource type.",
      "type": "string"
    },
    "typesParam": {
      "name": "types",
      "in": "query",
      "description": "Only resources of these types, separated by commas.",
      "type": "string"
    }
  },
  "responses": {
    "AcqSpecDoesNotExistResponse": {
      "description": "The acquisition spec does not exist.",
      "schema": {
        "$ref": "#/definitions/Error"
      }
    },
    "BadTsdbSizeResponse": {
      "description": "The size cannot be set.",
      "schema": {
        "$ref": "#/definitions/Error"
      }
    },
    "CounterDoesNotExistResponse": {
      "description": "The counter does not exist.",
      "schema": {
        "$ref": "#/definitions/Error"
      }
    },
    "CounterMetadataDoesNotExistResponse": {
      "description": "The counter edition does not exist.",
      "schema": {
        "$ref": "#/definitions/Error"
      }
    },
    "InvalidInputResponse": {
      "description": "The input is not valid.",
      "schema": {
        "$ref": "#/definitions/Error"
      }
    },
    "RetentionPlanDoesNotExistResponse": {
      "description": "The retention plan does not exist.",
      "schema": {
        "$ref": "#/definitions/Error"
      }
    },
    "RsrcAddrDoesNotExistResponse": {
      "description": "The resource address does not exist.",
      "schema": {
        "$ref": "#/definitions/Error"
      }
    },
    "RsrcAddrSchemaDoesNotExistResponse": {
      "description": "The resource-address schema does not exist.",
      "schema": {
        "$ref": "#/definitions/Error"
      }
    },
    "Standard401ErrorResponse": {
      "description": "The caller is not authenticated.",
      "schema": {
        "$ref": "#/definitions/Error"
      }
    },
    "Standard500ErrorResponse": {
      "description": "The service failed.",
      "schema": {
        "$ref": "#/definitions/Error"
      }
    },
    "TelemetryObjectDoesNotExistResponse": {
      "description": "The telemetry object does not exist.",
      "schema": {
        "$ref": "#/definitions/Error"
      }
    }
  },
  "securityDefinitions": {
    "Basic": {
      "type": "basic"
    },
    "SAMLToken": {
      "type": "apiKey",
      "name": "Authorization",
      "in": "header"
    },
    "SessionID": {
      "type": "apiKey",
      "name": "tuvora-saltrim-api-session-id",
      "in": "header"
    }
  },
  "security": [
    {
      "Basic": []
    },
    {
      "SAMLToken": []
    },
    {
      "SessionID": []
    }
  ],
  "tags": [
    {
      "name": "rsrcTypes",
      "description": "Addressable resource types"
    },
    {
      "name": "metrics",
      "description": "Metrics of the providers"
    },
    {
      "name": "counters",
      "description": "Counters and their editions"
    },
    {
      "name": "rsrcAddrSchemas",
      "description": "Resource-address schemas"
    },
    {
      "name": "acqSpecs",
      "description": "Acquisition specifications"
    },
    {
      "name": "retentions",
      "description": "Data retention plans"
    },
    {
      "name": "data",
      "description": "Stored samples"
    },
    {
      "name": "rsrcAddrs",
      "description": "Resource addresses"
    },
    {
      "name": "configStatus",
      "description": "Configuration and status of the service"
    },
    {
      "name": "providers",
      "description": "Stats providers"
    },
    {
      "name": "health",
      "description": "Health of the service"
    },
    {
      "name": "introspection",
      "description": "Telemetry of the service"
    },
    {
      "name": "login",
      "description": "Opening a session"
    },
    {
      "name": "logout",
      "description": "Ending a session"
    }
  ]
})json";

}  // namespace peldor::rest::restapi
