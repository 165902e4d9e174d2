// SPDX-License-Identifier: Apache-2.0
// Added after axe-core to a copy of a report page for check-page.py: runs
// every rule and leaves the violations, at any impact, as JSON in
// <pre id="axe">, once axe has finished.
axe
  .run(document, { resultTypes: ["violations"] })
  .then((results) => {
    const violations = results.violations.map((rule) => ({
      id: rule.id,
      impact: rule.impact,
      help: rule.help,
      nodes: rule.nodes.length,
      first: rule.nodes.slice(0, 3).map((node) => node.html),
    }));
    const pre = document.createElement("pre");
    pre.id = "axe";
    pre.textContent = JSON.stringify({ version: axe.version, violations });
    document.body.appendChild(pre);
  })
  .catch((error) => {
    const pre = document.createElement("pre");
    pre.id = "axe";
    pre.textContent = JSON.stringify({ error: String(error) });
    document.body.appendChild(pre);
  });
