set client_min_messages = warning;
-- The rules of a card's sponsorship: field limits, a deal that stays on its card, who changed it
-- last, payment dates set by the server, and the money right that guards every payment row.
-- Safe to run again.

-- Limits count code points, which one character can take several of; they sit well above what
-- ordinary text of the application's lengths takes.
do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'planner_card_deals_fields_fit') then
    alter table public.planner_card_deals add constraint planner_card_deals_fields_fit check (
      char_length(btrim(brand_name)) between 1 and 480
      and char_length(contact_name) <= 480
      and char_length(contact_email) <= 1016
      and char_length(contact_phone) <= 160
      and char_length(notes) <= 20000
      and jsonb_array_length(deliverables) <= 30);
  end if;
  if not exists (select 1 from pg_constraint where conname = 'planner_card_deal_payments_fee_not_negative') then
    alter table public.planner_card_deal_payments
      add constraint planner_card_deal_payments_fee_not_negative check (fee_amount is null or fee_amount >= 0);
  end if;
end $$;

-- A sponsorship belongs to one card for good; moving it would carry its money to another card.
create or replace function public.planner_card_deals_guard() returns trigger
language plpgsql as $$
begin
  if new.card_id is distinct from old.card_id then
    raise exception 'A sponsorship stays on its card' using errcode = 'P0001', hint = 'planner_deal_card_fixed';
  end if;
  new.updated_by := coalesce(auth.uid(), old.updated_by);
  new.created_by := old.created_by;
  return new;
end $$;
drop trigger if exists planner_card_deals_guard on public.planner_card_deals;
create trigger planner_card_deals_guard before update on public.planner_card_deals
  for each row execute function public.planner_card_deals_guard();

-- When a fee was invoiced and paid is the server's to note.
create or replace function public.planner_card_deal_payments_dates() returns trigger
language plpgsql as $$
begin
  if tg_op = 'UPDATE' and new.card_id is distinct from old.card_id then
    raise exception 'A payment stays on its card' using errcode = 'P0001', hint = 'planner_deal_card_fixed';
  end if;
  if new.payment_status = 'not_invoiced' then
    new.invoiced_at := null;
    new.paid_at := null;
  else
    new.invoiced_at := coalesce(case when tg_op = 'UPDATE' then old.invoiced_at end, now());
    if new.payment_status = 'paid' then
      new.paid_at := coalesce(case when tg_op = 'UPDATE' then old.paid_at end, now());
    else
      new.paid_at := null;
    end if;
  end if;
  return new;
end $$;
drop trigger if exists planner_card_deal_payments_dates on public.planner_card_deal_payments;
create trigger planner_card_deal_payments_dates before insert or update on public.planner_card_deal_payments
  for each row execute function public.planner_card_deal_payments_dates();

-- The money right of a card, seeing and changing, as the shared rights model decides it.
create or replace function public.can_see_card_money(card uuid) returns boolean
language sql stable as $$ select public.can_see_card_money(card, false) $$;

create or replace function public.can_edit_card_money(card uuid) returns boolean
language sql stable as $$ select public.can_see_card_money(card, true) $$;

-- Whether a fee is on record for the card; asked by the deal's delete rule, which must not let
-- someone without the money right wipe a payment they cannot see.
create or replace function public.planner_deal_has_fee(card uuid) returns boolean
language sql stable security definer set search_path = public as $$
  select exists (select 1 from public.planner_card_deal_payments p where p.card_id = card and p.fee_amount is not null)
$$;

-- Every way to a payment row (a plain read, an embed in a deal read, a realtime notice) passes this
-- select rule: the hub and embedded reads run as the caller.
alter table public.planner_card_deal_payments enable row level security;
drop policy if exists planner_card_deal_payments_select on public.planner_card_deal_payments;
create policy planner_card_deal_payments_select on public.planner_card_deal_payments for select to authenticated
  using (public.can_see_card_money(card_id));
drop policy if exists planner_card_deal_payments_insert on public.planner_card_deal_payments;
create policy planner_card_deal_payments_insert on public.planner_card_deal_payments for insert to authenticated
  with check (public.can_edit_card_money(card_id));
drop policy if exists planner_card_deal_payments_update on public.planner_card_deal_payments;
create policy planner_card_deal_payments_update on public.planner_card_deal_payments for update to authenticated
  using (public.can_edit_card_money(card_id)) with check (public.can_edit_card_money(card_id));
drop policy if exists planner_card_deal_payments_delete on public.planner_card_deal_payments;
create policy planner_card_deal_payments_delete on public.planner_card_deal_payments for delete to authenticated
  using (public.can_edit_card_money(card_id));

drop policy if exists planner_card_deals_delete on public.planner_card_deals;
create policy planner_card_deals_delete on public.planner_card_deals for delete to authenticated
  using (public.can_write_card(card_id)
         and (public.can_edit_card_money(card_id) or not public.planner_deal_has_fee(card_id)));
