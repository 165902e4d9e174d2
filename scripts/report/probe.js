// SPDX-License-Identifier: Apache-2.0
// Added to a copy of a report page for check-page.py: measures what the
// browser laid out, reads back what the page drew on its canvas, and has the
// page make every device's row, as it does when one is asked for. Leaves the
// measurements as JSON in <pre id="probe"> and the rows in #probe-rows.
(function () {
  const box = (element) => element.getBoundingClientRect();
  const grid = document.querySelector("div.grid table.heat");
  const canvas = document.getElementById("heat");
  const rank = document.getElementById("rank");
  // The canvas's layout, as the page draws it.
  const R = 14, W0 = 150, WI = 11, ITEMS = 90;
  const count = document.getElementById("rows").textContent.split("\n").length - 1;
  // Each row on the first screen, as the colour at each cell's corner.
  const drawn = [];
  const scale = window.devicePixelRatio || 1;
  const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  const hex = (x, y) => {
    const at = (Math.round(y * scale) * canvas.width + Math.round(x * scale)) * 4;
    return [0, 1, 2].map((k) => pixels[at + k].toString(16).padStart(2, "0")).join("");
  };
  for (let row = 0; row < count && (row + 1) * R <= canvas.height / scale; row++) {
    const cells = [];
    for (let k = 0; k < ITEMS; k++) cells.push(hex(W0 + k * WI + 1, row * R + 1));
    drawn.push(cells);
  }
  const probe = {
    scrollWidth: document.documentElement.scrollWidth,
    clientWidth: document.documentElement.clientWidth,
    clientHeight: document.documentElement.clientHeight,
    heatRight: Math.max(box(grid).right, box(canvas).right),
    gridTop: box(grid).top,
    rankTop: rank ? box(rank).top : null,
    canvasTop: box(canvas).top,
    drawn,
    labels: [...document.querySelectorAll("tr.bars td.b")].map((td) => {
      const cell = box(td);
      // The text's own box: the element is as wide as its column, whatever it holds.
      const text = document.createRange();
      text.selectNodeContents(td.querySelector("i"));
      const label = box(text);
      return [cell.left, cell.right, label.left, label.right, label.width, label.height];
    }),
  };
  const rows = [];
  for (let i = 0; i < count; i++) rows.push(window.trellaneRow(i));
  const table = document.createElement("table");
  table.id = "probe-rows";
  table.innerHTML = "<tbody>" + rows.join("\n") + "</tbody>";
  document.body.appendChild(table);
  const pre = document.createElement("pre");
  pre.id = "probe";
  pre.textContent = JSON.stringify(probe);
  document.body.appendChild(pre);
})();
