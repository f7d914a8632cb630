#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cloud_transport/completion_request.hpp"
#include "cloud_transport/provider_request.hpp"
#include "cloud_transport/reasoning_settings.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "provider_catalog/built_in_providers.hpp"

namespace vask::cloud_transport {
namespace {

using foundation::Json;
using provider_catalog::ProviderProtocol;

ProviderCompletionRequest basic_request() {
  ProviderCompletionRequest request;
  request.messages = {{CloudMessageRole::user, "Hello"}};
  request.max_output_tokens = 100;
  return request;
}

Json parse(std::string_view text) { return *foundation::read_json(text); }

TEST(CompletionRequestValidationTest, BoundsAreEnforced) {
  using Mutation = std::function<void(ProviderCompletionRequest&)>;
  auto image = [](std::size_t bytes, std::string type = "image/png") {
    return CloudImage{std::move(type), std::string(bytes, 'i')};
  };
  struct Case {
    std::string name;
    Mutation mutate;
    bool valid;
  };
  const Case cases[] = {
      {"plain", [](auto&) {}, true},
      {"64 messages",
       [](auto& r) {
         r.messages.resize(64, {CloudMessageRole::user, "x"});
       },
       true},
      {"65 messages",
       [](auto& r) {
         r.messages.resize(65, {CloudMessageRole::user, "x"});
       },
       false},
      {"no messages", [](auto& r) { r.messages.clear(); }, false},
      {"zero tokens", [](auto& r) { r.max_output_tokens = 0; }, false},
      {"model limit", [](auto& r) { r.max_output_tokens = 1000; }, true},
      {"above limit", [](auto& r) { r.max_output_tokens = 1001; }, false},
      {"blank message",
       [](auto& r) {
         r.messages.push_back({CloudMessageRole::assistant, " \n "});
       },
       false},
      {"no user", [](auto& r) { r.messages[0].role = CloudMessageRole::system; }, false},
      {"message too long",
       [](auto& r) { r.messages[0].content = std::string(kMaxMessageBytes + 1, 'a'); }, false},
      {"messages too long together",
       [](auto& r) {
         r.messages.push_back({CloudMessageRole::user, std::string(kMaxMessageBytes, 'a')});
       },
       false},
      {"eight images at the bound", [&](auto& r) { r.images.assign(8, image(2'621'440)); }, true},
      {"nine images", [&](auto& r) { r.images.assign(9, image(1)); }, false},
      {"one byte over together",
       [&](auto& r) {
         r.images.assign(8, image(2'621'440));
         r.images[0].data.push_back('x');
       },
       false},
      {"upper-case media type", [&](auto& r) { r.images = {image(1, "image/PNG")}; }, false},
      {"jpg", [&](auto& r) { r.images = {image(1, "image/jpg")}; }, false},
      {"empty image", [&](auto& r) { r.images = {image(0)}; }, false},
  };
  for (const Case& c : cases) {
    ProviderCompletionRequest request = basic_request();
    c.mutate(request);
    EXPECT_EQ(validate_completion_request(request, 1000).has_value(), c.valid) << c.name;
  }
  ProviderCompletionRequest with_schema = basic_request();
  with_schema.json_schema = parse(R"({"type":"array"})");
  EXPECT_EQ(validate_completion_request(with_schema, 1000).error().kind(),
            CloudTransportErrorKind::StructuredOutputSchemaInvalid);
}

ProviderCompletionRequest conversation() {
  ProviderCompletionRequest request;
  request.messages = {{CloudMessageRole::system, "A"},
                      {CloudMessageRole::user, "first"},
                      {CloudMessageRole::assistant, "reply"},
                      {CloudMessageRole::system, "B"},
                      {CloudMessageRole::user, "second"}};
  request.images = {{"image/png", "abc"}};
  request.max_output_tokens = 50;
  return request;
}

TEST(CompletionBodyTest, EachShapeIsWrittenInWireOrder) {
  struct Case {
    ProviderProtocol protocol;
    std::string model;
    std::string expected;
  };
  const Case cases[] = {
      {ProviderProtocol::google_generate_content, "gemini-2.5-pro",
       R"({"contents":[{"role":"user","parts":[{"text":"first"}]},{"role":"model","parts":[{"text":"reply"}]},)"
       R"({"role":"user","parts":[{"text":"second"},{"inlineData":{"mimeType":"image/png","data":"YWJj"}}]}],)"
       R"("generationConfig":{"maxOutputTokens":50,"thinkingConfig":{"thinkingBudget":128,"includeThoughts":false}},)"
       R"("systemInstruction":{"parts":[{"text":"A\n\nB"}]}})"},
      {ProviderProtocol::anthropic_messages, "claude-sonnet-5",
       R"({"model":"claude-sonnet-5","max_tokens":50,"messages":[{"role":"user","content":"first"},)"
       R"({"role":"assistant","content":"reply"},{"role":"user","content":[{"type":"text","text":"second"},)"
       R"({"type":"image","source":{"type":"base64","media_type":"image/png","data":"YWJj"}}]}],)"
       R"("system":"A\n\nB","thinking":{"type":"disabled"},"stream":true})"},
      {ProviderProtocol::open_ai_chat_completions, "gpt-5.6-sol",
       R"({"model":"gpt-5.6-sol","messages":[{"role":"system","content":"A"},{"role":"user","content":"first"},)"
       R"({"role":"assistant","content":"reply"},{"role":"system","content":"B"},{"role":"user","content":)"
       R"([{"type":"text","text":"second"},{"type":"image_url","image_url":{"url":"data:image/png;base64,YWJj"}}]}],)"
       R"("max_completion_tokens":50,"stream":true,"stream_options":{"include_usage":true}})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(foundation::write_compact_json(
                  streaming_completion_body(c.protocol, c.model, conversation())),
              c.expected);
  }
}

TEST(CompletionBodyTest, OutputLimitKeyFollowsTheModelFamily) {
  const std::pair<std::string, std::string> cases[] = {
      {"gpt-5-mini", "max_completion_tokens"}, {"o3", "max_completion_tokens"},
      {"o4-mini", "max_completion_tokens"},    {"o3-pro", "max_tokens"},
      {"o4-mini-high", "max_tokens"},          {"openai/gpt-5.6-sol", "max_tokens"},
  };
  for (const auto& [model, key] : cases) {
    Json body = streaming_completion_body(ProviderProtocol::open_ai_chat_completions, model,
                                          basic_request());
    EXPECT_TRUE(body.contains(key)) << model;
  }
}

TEST(ReasoningSettingsTest, LevelsMapPerShapeAndModelFamily) {
  struct Case {
    ProviderProtocol protocol;
    std::string model;
    ThinkingLevel level;
    std::string expected_members;  // compact JSON of the body after applying
  };
  const Case cases[] = {
      {ProviderProtocol::google_generate_content, "gemini-2.5-pro", ThinkingLevel::off,
       R"({"generationConfig":{"thinkingConfig":{"thinkingBudget":128,"includeThoughts":false}}})"},
      {ProviderProtocol::google_generate_content, "gemini-2.0-flash", ThinkingLevel::off,
       R"({"generationConfig":{"thinkingConfig":{"thinkingBudget":0,"includeThoughts":false}}})"},
      {ProviderProtocol::google_generate_content, "gemini-2.5-pro", ThinkingLevel::ultra,
       R"({"generationConfig":{"thinkingConfig":{"thinkingBudget":32768,"includeThoughts":true}}})"},
      {ProviderProtocol::google_generate_content, "gemini-2.0-flash", ThinkingLevel::ultra,
       R"({"generationConfig":{"thinkingConfig":{"thinkingBudget":24576,"includeThoughts":true}}})"},
      {ProviderProtocol::google_generate_content, "gemini-3.7-flash", ThinkingLevel::ultra,
       R"({"generationConfig":{"thinkingConfig":{"thinkingLevel":"high","includeThoughts":true}}})"},
      {ProviderProtocol::google_generate_content, "gemini-3.6-flash", ThinkingLevel::off,
       R"({"generationConfig":{"thinkingConfig":{"thinkingLevel":"minimal","includeThoughts":false}}})"},
      {ProviderProtocol::google_generate_content, "gemini-3.8-flash", ThinkingLevel::off,
       R"({"generationConfig":{"thinkingConfig":{"thinkingLevel":"low","includeThoughts":false}}})"},
      {ProviderProtocol::anthropic_messages, "claude-opus-5", ThinkingLevel::ultra,
       R"({"thinking":{"type":"adaptive"},"output_config":{"effort":"max"}})"},
      {ProviderProtocol::anthropic_messages, "claude-opus-5", ThinkingLevel::extra,
       R"({"thinking":{"type":"adaptive"},"output_config":{"effort":"xhigh"}})"},
      {ProviderProtocol::open_ai_chat_completions, "gpt-5.4", ThinkingLevel::ultra,
       R"({"reasoning_effort":"xhigh"})"},
      {ProviderProtocol::open_ai_chat_completions, "o3-mini", ThinkingLevel::off, R"({})"},
      {ProviderProtocol::open_ai_chat_completions, "qwen3.8-max", ThinkingLevel::off,
       R"({"enable_thinking":false})"},
      {ProviderProtocol::open_ai_chat_completions, "qwen/qwen3.8-max", ThinkingLevel::low,
       R"({"enable_thinking":true})"},
      {ProviderProtocol::open_ai_chat_completions, "openai/gpt-5.6-sol", ThinkingLevel::high,
       R"({})"},
  };
  for (const Case& c : cases) {
    Json body = Json::object();
    if (c.protocol == ProviderProtocol::anthropic_messages) body["temperature"] = 0.5;
    apply_provider_thinking_config(c.protocol, c.model, c.level, body);
    EXPECT_EQ(foundation::write_compact_json(body), c.expected_members) << c.model;
  }
}

TEST(StructuredOutputTest, GoogleSchemaConversion) {
  struct Case {
    std::string schema;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"const":"x"})", R"({"type":"string","enum":["x"]})"},
      {R"({"const":1.5,"title":"t"})", R"({"title":"t","type":"number","enum":[1.5]})"},
      {R"({"const":2})", R"({"type":"integer","enum":[2]})"},
      {R"({"const":null})", R"({"type":"null"})"},
      {R"({"const":"x","type":"string"})", R"({"const":"x","type":"string"})"},
      {R"({"const":true})", R"({"const":true})"},
      {R"({"type":"array","maxItems":50})", R"({"type":"array","maxItems":8})"},
      {R"({"type":"array","maxItems":50,"minItems":12})",
       R"({"type":"array","maxItems":12,"minItems":12})"},
      {R"({"type":"array","maxItems":3})", R"({"type":"array","maxItems":3})"},
      {R"({"type":"object","properties":{"a":{"const":"v"}},"items":[{"const":"k"}]})",
       R"({"type":"object","properties":{"a":{"type":"string","enum":["v"]}},"items":[{"const":"k"}]})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(foundation::write_compact_json(google_response_schema(parse(c.schema))), c.expected)
        << c.schema;
  }
}

TEST(StructuredOutputTest, SchemaCheckAndPreflight) {
  const std::pair<std::string, bool> cases[] = {
      {R"({"type":"object"})", true},
      {R"({"type":"array"})", false},
      {R"({"oneOf":[{"type":"object"},{"type":"object"}]})", true},
      {R"({"oneOf":[{"type":"object"},{"type":"string"}]})", false},
      {R"({"oneOf":[]})", false},
      {R"([])", false},
  };
  for (const auto& [schema, valid] : cases) {
    EXPECT_EQ(validate_structured_output_schema(parse(schema)).has_value(), valid) << schema;
  }
  // {"type":"object","d":""} is 24 bytes around the padding.
  const auto sized = [](std::size_t bytes) {
    return Json{{"type", "object"}, {"d", std::string(bytes - 24, 'x')}};
  };
  EXPECT_EQ(foundation::write_compact_json(sized(kMaxSchemaBytes)).size(), kMaxSchemaBytes);
  EXPECT_TRUE(validate_structured_output_schema(sized(kMaxSchemaBytes)).has_value());
  EXPECT_FALSE(validate_structured_output_schema(sized(kMaxSchemaBytes + 1)).has_value());

  EXPECT_EQ(*preflight_provider_structured_output_schema(ProviderProtocol::google_generate_content,
                                                         parse(R"({"type":"object"})")),
            "gemini.response_json_schema.v2");
  EXPECT_EQ(*preflight_provider_structured_output_schema(ProviderProtocol::anthropic_messages,
                                                         parse(R"({"type":"object"})")),
            "anthropic.output_config.format.v1");
}

TEST(StructuredOutputTest, SchemaPlacementAndJsonMode) {
  const Json schema = parse(R"({"type":"object"})");
  ProviderCompletionRequest request = basic_request();
  request.json_schema = schema;
  request.thinking_level = ThinkingLevel::low;
  EXPECT_EQ(
      foundation::write_compact_json(streaming_completion_body(ProviderProtocol::anthropic_messages,
                                                               "claude-opus-5", request)),
      R"({"model":"claude-opus-5","max_tokens":100,"messages":[{"role":"user","content":"Hello"}],)"
      R"("thinking":{"type":"adaptive"},"output_config":{"effort":"low","format":)"
      R"({"type":"json_schema","schema":{"type":"object"}}},"stream":true})");

  Json body = streaming_completion_body(ProviderProtocol::open_ai_chat_completions, "m", request);
  EXPECT_EQ(
      foundation::write_compact_json(body["response_format"]),
      R"({"type":"json_schema","json_schema":{"name":"vask_structured_output","strict":true,"schema":{"type":"object"}}})");
  apply_json_mode(schema, body);
  EXPECT_EQ(foundation::write_compact_json(body["response_format"]), R"({"type":"json_object"})");
  EXPECT_EQ(body["messages"][0]["content"],
            "You must respond in valid JSON conforming strictly to the following JSON Schema: "
            R"({"type":"object"})");
  EXPECT_EQ(body["messages"][1]["content"], "Hello");
}

TEST(StructuredOutputTest, StrictFormatRefusalIsRecognised) {
  const std::pair<std::string, bool> cases[] = {
      {R"({"error":{"message":"RESPONSE_FORMAT json_schema is UNSUPPORTED for this model"}})",
       true},
      {R"({"error":{"message":"this is not available","param":"response_format.type"}})", true},
      {R"({"error":{"message":"response_format is wrong"}})", false},
      {R"({"error":{"message":"model unsupported"}})", false},
      {"response_format unsupported", false},
  };
  for (const auto& [body, refused] : cases)
    EXPECT_EQ(strict_format_rejected(body), refused) << body;
}

provider_catalog::CloudProviderDescriptor with_origin(std::string origin) {
  auto descriptor =
      provider_catalog::to_cloud_provider_descriptor(**provider_catalog::provider("openai"));
  descriptor.origin = std::move(origin);
  return descriptor;
}

TEST(ProviderEndpointTest, OnlyTheFixedOriginIsAccepted) {
  struct Case {
    std::string origin;
    std::string path;
    bool accepted;
  };
  const Case cases[] = {
      {"https://api.openai.com", "/v1/chat/completions", true},
      {"http://localhost", "/v1", true},
      {"http://127.0.0.1:8080", "/v1", true},
      {"http://127.9.8.7", "/v1", true},
      {"http://[::1]:9000", "/v1", true},
      {"http://10.0.0.1", "/v1", false},
      {"http://[::2]", "/v1", false},
      {"http://api.openai.com", "/v1", false},
      {"https://api.openai.com/", "v1", false},
      {"https://api.openai.com", "@evil.example/v1", false},
      {"https://api.openai.com", "/v1?x=1", false},
      {"https://api.openai.com", "/v1#frag", false},
      {"https://api.openai.com", ":8443/v1", false},
      {"ftp://api.openai.com", "/v1", false},
  };
  for (const Case& c : cases) {
    auto url = resolved_validated_endpoint(with_origin(c.origin), c.path);
    EXPECT_EQ(url.has_value(), c.accepted) << c.origin << c.path;
    if (url) {
      EXPECT_EQ(*url, c.origin + c.path);
    } else {
      EXPECT_EQ(url.error().kind(), CloudTransportErrorKind::ConnectionTestRequestInvalid);
    }
  }
}

// An origin that names its scheme's default port builds the request of the origin without it.
TEST(ProviderEndpointTest, AnExplicitDefaultPortBuildsTheSameRequest) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://api.example.com:443", "https://api.example.com"},
      {"http://127.0.0.1:80", "http://127.0.0.1"},
      {"http://[::1]:80", "http://[::1]"},
  };
  for (const auto& [with_port, without] : cases) {
    auto explicit_port = build_resolved_authenticated_streaming_request(
        with_origin(with_port), "gpt-5.4", "sk-0123456789abcdef", "{}");
    auto plain = build_resolved_authenticated_streaming_request(with_origin(without), "gpt-5.4",
                                                                "sk-0123456789abcdef", "{}");
    ASSERT_TRUE(explicit_port.has_value()) << with_port;
    ASSERT_TRUE(plain.has_value()) << without;
    EXPECT_EQ(explicit_port->url, plain->url);
    EXPECT_EQ(explicit_port->url, std::string(without) + "/v1/chat/completions");
  }
  // Only the scheme's own default port is left out.
  for (const char* kept : {"https://api.example.com:80/v1", "http://127.0.0.1:443/v1",
                           "https://api.example.com:4431/v1", "https://api.example.com/v1"}) {
    EXPECT_EQ(without_default_port(kept), kept);
  }
  EXPECT_EQ(without_default_port("HTTPS://Api.Example.com:443/v1/"), "HTTPS://Api.Example.com/v1/");
}

TEST(ProviderEndpointTest, KeyHeadersFollowTheShapeAndRefuseUnusableKeys) {
  const std::string key = "sk-0123456789abcdef";
  struct Case {
    ProviderProtocol protocol;
    std::string header;
    std::string value;
  };
  const Case cases[] = {
      {ProviderProtocol::google_generate_content, "x-goog-api-key", key},
      {ProviderProtocol::anthropic_messages, "x-api-key", key},
      {ProviderProtocol::open_ai_chat_completions, "Authorization", "Bearer " + key},
  };
  for (const Case& c : cases) {
    auto request = build_resolved_authenticated_request_at(c.protocol, key, "{}", "https://h");
    ASSERT_TRUE(request.has_value());
    bool found = false;
    for (const http::Header& header : request->headers) {
      if (header.name == c.header) found = header.value == c.value;
    }
    EXPECT_TRUE(found) << c.header;
  }
  const std::string unusable[] = {std::string(15, 'k'), key + "\n", "sk-0123 456789abcdef",
                                  key + "\x7f", std::string(4097, 'k')};
  for (const std::string& bad : unusable) {
    auto request = build_resolved_authenticated_request_at(ProviderProtocol::anthropic_messages,
                                                           bad, "{}", "https://h");
    ASSERT_FALSE(request.has_value());
    EXPECT_EQ(request.error().kind(), CloudTransportErrorKind::ApiKeyHeaderInvalid);
  }
  EXPECT_FALSE(build_resolved_authenticated_request_at(ProviderProtocol::open_ai_chat_completions,
                                                       key + "é", "{}", "https://h")
                   .has_value());
  EXPECT_TRUE(build_resolved_authenticated_request_at(ProviderProtocol::anthropic_messages,
                                                      key + "é", "{}", "https://h")
                  .has_value());
}

TEST(ProviderEndpointTest, GoogleStreamingRequestTargetsTheStreamingMethod) {
  auto google =
      provider_catalog::to_cloud_provider_descriptor(**provider_catalog::provider("google"));
  auto request = build_resolved_authenticated_streaming_request(google, "gemini-3.7-flash",
                                                                "sk-0123456789abcdef", "{}");
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->url,
            "https://generativelanguage.googleapis.com/v1beta/models/"
            "gemini-3.7-flash:streamGenerateContent?alt=sse");
  auto unknown = build_resolved_authenticated_streaming_request(google, "GEMINI-3.7-flash",
                                                                "sk-0123456789abcdef", "{}");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(),
            CloudTransportError::catalog(provider_catalog::ProviderCatalogError::UnknownModel));
}

}  // namespace
}  // namespace vask::cloud_transport
