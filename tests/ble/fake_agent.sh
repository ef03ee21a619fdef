#!/bin/sh
# Stands in for GattlinkAgent in the agent client's tests: hands the secret it
# was started with to the test (through the file named by
# KG_FAKE_AGENT_SECRET_FILE) and, like the agent, ends with its input.
IFS= read -r secret
printf '%s\n' "$secret" > "$KG_FAKE_AGENT_SECRET_FILE.tmp" && mv "$KG_FAKE_AGENT_SECRET_FILE.tmp" "$KG_FAKE_AGENT_SECRET_FILE"
exec cat > /dev/null
