/*
 * Holds the REST API's description as one text compiled into the program. The same text is
 * analysed into the document that the API object is built on and is sent unchanged to clients that
 * ask for it, so an edit here alters both. Its methods and paths have to agree with the ones
 * OapPeldorAPI adds to its route table.
 */
#include "oaprestserver/restapi/embedded_spec.h"

namespace peldor::oaprestserver::restapi {

// The "security" member at the end asks for Basic on operations that do not override it. The empty
// lists at /liveness and /readiness lift it, which leaves /metrics as the one path needing
// credentials; dropping an empty list would put that probe behind a password. The scheme's name
// must stay "Basic", since AuthenticatorsFor compares against it. The raw literal ends at the
// first closing parenthesis followed by a quote, so the text must not contain that pair.
const std::string_view SwaggerJSON = R"({
  "schemes": [
    "http"
  ],
  "swagger": "2.0",
  "info": {
    "description": "REST API for the OAP Peldor service.",
    "title": "OAP Peldor API",
    "version": "1.0.0"
  },
  "host": "localhost",
  "basePath": "/agents/peldor/api/v1",
  "paths": {
    "/liveness": {
      "get": {
        "security": [],
        "tags": [
          "Liveness"
        ],
        "summary": "Get liveness of the agent",
        "operationId": "getLiveness",
        "responses": {
          "200": {
            "description": "The agent is alive.",
            "schema": {
              "type": "string"
            }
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
          "Metrics"
        ],
        "summary": "Get prometheus metrics",
        "operationId": "getMetrics",
        "responses": {
          "200": {
            "description": "The metrics in the Prometheus text exposition format.",
            "schema": {
              "type": "string"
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
    "/readiness": {
      "get": {
        "security": [],
        "tags": [
          "Readiness"
        ],
        "summary": "Get readiness of the agent",
        "operationId": "getReadiness",
        "responses": {
          "200": {
            "description": "The agent is ready.",
            "schema": {
              "type": "string"
            }
          }
        }
      }
    }
  },
  "definitions": {
    "Error": {
      "description": "General error model for OAP peldor responses",
      "type": "object",
      "required": [
        "code",
        "message"
      ],
      "properties": {
        "code": {
          "description": "The error code",
          "type": "integer",
          "format": "int64"
        },
        "message": {
          "description": "The error message",
          "type": "string"
        }
      }
    }
  },
  "responses": {
    "Standard401ErrorResponse": {
      "description": "Authentication error.",
      "schema": {
        "$ref": "#/definitions/Error"
      }
    },
    "Standard500ErrorResponse": {
      "description": "Internal error occurred.",
      "schema": {
        "$ref": "#/definitions/Error"
      }
    }
  },
  "securityDefinitions": {
    "Basic": {
      "type": "basic"
    }
  },
  "security": [
    {
      "Basic": []
    }
  ]
})";

}  // namespace peldor::oaprestserver::restapi
