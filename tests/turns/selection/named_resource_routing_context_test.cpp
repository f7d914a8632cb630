#include "turns/selection/named_resource_routing_context.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/digest.hpp"

namespace vask::turns::selection {
namespace {

tool_proposals::TrustedLocalMcpServer mcp_server(std::string name, std::string executable,
                                                 std::vector<std::string> tools) {
  tool_proposals::TrustedLocalMcpServer server;
  server.server_id = name + "-id";
  server.display_name = std::move(name);
  server.executable_path = std::move(executable);
  for (std::string& tool : tools) server.tools.push_back({std::move(tool), "", {}, {}, false});
  return server;
}

TEST(NamedResourceRoutingContext, AWholeWordNameAddsOneHintAndLabel) {
  const std::vector<tool_proposals::TrustedLocalMcpServer> servers = {
      mcp_server("Ledger", "/opt/bin/ledger-mcp", {"post_entry"}),
      mcp_server("Atlas", "/usr/local/bin/atlas", {"find_route"})};
  struct Case {
    const char* request;
    bool hinted;
  };
  for (const Case& c : {Case{"Ask ledger for March", true}, Case{"Run ledger-mcp now", true},
                        Case{"Call find_route home", true}, Case{"Ledger and Atlas both", true},
                        Case{"Ledgers are books", false}, Case{"Nothing named", false}}) {
    routing::TurnSnapshot snapshot;
    append_named_local_mcp_routing_context(servers, c.request, snapshot);
    ASSERT_EQ(snapshot.recent_context.size(), c.hinted ? 1u : 0u) << c.request;
    ASSERT_EQ(snapshot.source_labels.size(), c.hinted ? 1u : 0u) << c.request;
    if (!c.hinted) continue;
    EXPECT_EQ(snapshot.recent_context[0], R"({"namedResourceFamilies":["connections"]})");
    EXPECT_EQ(snapshot.recent_context[0].size(), 41u);
    EXPECT_EQ(snapshot.source_labels[0].segment_id, "named-local-mcp-resource-context");
    EXPECT_EQ(snapshot.source_labels[0].content_digest,
              foundation::sha256_hex(snapshot.recent_context[0]));
  }
}

}  // namespace
}  // namespace vask::turns::selection
